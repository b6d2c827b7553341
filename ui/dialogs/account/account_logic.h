// A mail account as its dialog edits it: the default port of each server type, the
// validation of OK and Test, and reading, adding and writing the account row.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/dialogs/dialogs.h"

class CAppState;

struct AccountFields {
    int serverType = 0;  // SERVERTYPE (server_type.h)
    std::u16string server;
    int port = 0;
    std::u16string user;
    std::u16string password;
    std::u16string email;
    bool recipientFilter = false;  // MODE 1: only messages whose first To holds EMAIL

    bool operator==(const AccountFields&) const = default;
};

// Longest text of the server, user, password and e-mail edits.
inline constexpr int kAccountTextLimit = 255;
inline constexpr int kMaxPort = 65535;

// 143, 993, 143, 110, 995 for the server types 0 to 4; 143 for any other.
int DefaultPort(int serverType);

// E-mail, server, user and password are set, the port lies in 0..65535 and no text is
// longer than the edits take.
bool IsValidAccount(const AccountFields& account);

// What the detection dialog hands to a new account (the address as typed).
using DetectedServer = DetectedMailServer;

// A new account row (TYPE 0, MODE 0, MAXMSG 100) with the detected address, server, type
// and port; for Gmail's IMAP host the user is preset to the address. Its ID, or -1 when
// the database is not available or the row cannot be written.
int AddAccountRow(CAppState& state, const DetectedServer& detected);

// The detection dialog, then the new row; -1 when the dialog was cancelled.
int AddAccount(CAppState& state, const std::function<std::optional<DetectedServer>()>& detect);

enum class AccountRead { Loaded, NoRow, Failed };
AccountRead LoadAccount(CAppState& state, int id, AccountFields& out);
// Writes the fields (user and password enciphered); false on a database failure.
bool StoreAccount(CAppState& state, int id, const AccountFields& account);

// Shows the account in `edit` and writes it back when `edit` returns true. True when it
// was written, and when no row has the ID (no dialog then); false after Cancel or a
// database failure.
bool EditAccountRecord(CAppState& state, int id, const std::function<bool(AccountFields&)>& edit);

// The Add-account button: detection, new row, account dialog; the row is deleted again
// when the account dialog is cancelled. The new ID, or -1.
int AddAndEditAccount(CAppState& state,
                      const std::function<std::optional<DetectedServer>()>& detect,
                      const std::function<bool(AccountFields&)>& edit);
