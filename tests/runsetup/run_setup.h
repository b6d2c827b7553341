// A data folder of its own for one run: config.ini and the configuration database, the
// settings loaded as an unattended start loads them, and rows for accounts and
// connections written the way the program's dialogs store them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/server_type.h"
#include "extract/field_context.h"
#include "tests/fixtures/dovecot_fixture.h"

class CAppState;

namespace runsetup {

// Server types of an account.
using server_type::kImap;
using server_type::kImapStartTls;
using server_type::kImapTls;
using server_type::kPop3;
using server_type::kPop3Tls;

struct AccountSpec;
struct ConnectionSpec;

class DataFolder {
  public:
    // Settings folder `root`/config, data folder `root`/data; `mailCaFile` is the CA file
    // trusted for the mail servers (MAILCAFILE), `extraSettings` more "KEY=value" lines of
    // [CONFIG].
    explicit DataFolder(const std::filesystem::path& root, const std::string& mailCaFile = "",
                        const std::vector<std::string>& extraSettings = {});

    std::filesystem::path Config() const { return root_ / "config"; }
    std::filesystem::path Data() const { return root_ / "data"; }
    // The variables that point a zarvindo process at this folder ("NAME=value").
    std::vector<std::string> Environment() const;
    // Sets those variables in this process.
    void UseInThisProcess() const;

    // Loads the settings into `state` for the program file `programPath` (its res/ folder
    // holds the language files) and opens the configuration database; throws
    // std::runtime_error when that fails.
    void Load(CAppState& state, const std::u16string& programPath) const;
    // Loads the settings, stores the account and the connection on it, closes the database.
    void AddAccountAndConnection(const std::u16string& programPath, const AccountSpec& account,
                                 ConnectionSpec connection) const;

  private:
    std::filesystem::path root_;
};

struct AccountSpec {
    int serverType = kImap;
    std::u16string server = u"127.0.0.1";
    int port = 0;
    std::u16string user;
    std::u16string password;
    std::u16string email = u"orders@shop.example";
    int mode = 0;
    int maxMsg = 100;
};

// A new account row; its ID.
int AddAccount(CAppState& state, const AccountSpec& spec);

// An account for a mailbox of the private Dovecot ("localhost"), on the server's port for
// `serverType`.
AccountSpec MailboxAccount(const fixtures::DovecotServer& server, const fixtures::MailAccount& box,
                           int serverType);

struct FieldSpec {
    std::u16string column;
    std::u16string label;  // text mode: the label; other modes: empty
    std::int32_t mode = 1000;
    std::int32_t sqlType = 12;  // SQL_VARCHAR
    std::uint32_t precision = 255;
};

struct ConnectionSpec {
    std::u16string name = u"Orders";
    int enabled = 1;
    int accountId = -1;
    std::u16string sender;  // the filter's three lists
    std::u16string subject;
    std::u16string ignore;
    std::u16string connectString;  // target, stored enciphered
    std::u16string table;
    std::vector<FieldSpec> fields;
    int oldMsg = 0;
    std::u16string oldFolder;
    std::u16string sourceFolder;  // TEXT0
    int noEmlCopy = 0;            // INT0
    int noHistory = 0;            // INT1
};

// A new connection row; its ID.
int AddConnection(CAppState& state, const ConnectionSpec& spec);

// The FIELDS text of field definitions, with end token [ENDOFLINE] for text modes.
std::u16string FieldsText(const std::vector<FieldSpec>& fields);

}  // namespace runsetup
