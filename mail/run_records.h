// The values of a connection row and its account row that a run reads, taken from the
// loaded records once per connection (texts read from their blob form, secrets deciphered).
#pragma once

#include <functional>
#include <string>

#include "core/config/server_type.h"

namespace mailkit {
class Email;
}

struct ConnectionValues {
    int id = 0;
    std::u16string name;
    int enabled = 0;
    int accountId = -1;
    std::u16string filter;  // FILTER tag text
    std::u16string table;
    int oldMsg = 0;  // 0 leave, 1 delete, 2 move to oldFolder
    std::u16string oldFolder;
    std::u16string sourceFolder;  // TEXT0
    int noEmlCopy = 0;            // INT0
    int noHistory = 0;            // INT1 (values other than 0 and 1 count as 0)
    bool anyLabel = false;        // some field definition has a label (SNAME)
};

struct AccountValues {
    int id = 0;
    int type = 0;
    std::u16string email;
    int mode = 0;
    int serverType = server_type::kImap;
    std::u16string server;
    int port = 0;
    std::u16string user;      // deciphered
    std::u16string password;  // deciphered
    int maxMsg = 100;
};

// Hands a stored message to the field engine; true when its row was written.
using ProcessMessageFn =
    std::function<bool(const mailkit::Email& message, const std::u16string& emlPath)>;

class CAppState;
class CZARVINDO_CONNECTS;
class CZARVINDO_ACCOUNTS;

// The values of loaded records: blob texts read, USER and PASS deciphered with the state's
// passphrase, INT1 outside 0 and 1 taken as 0.
ConnectionValues ReadConnectionValues(CAppState& state, const CZARVINDO_CONNECTS& record);
AccountValues ReadAccountValues(CAppState& state, const CZARVINDO_ACCOUNTS& record);
