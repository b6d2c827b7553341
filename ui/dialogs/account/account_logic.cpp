/*
 * Creates, reads and writes rows of the account table in the config database. Each step holds the
 * database lock and opens the database first, and the user name and password are stored
 * enciphered. A new account is made in two steps: AddAccountRow inserts a placeholder row and then
 * finds it again by its new id to fill it from the detected server. AddAndEditAccount then loads
 * the row, lets the caller edit the fields and stores them, deleting the row when editing or
 * storing fails.
 */
#include "ui/dialogs/account/account_logic.h"

#include "core/config/account_rows.h"
#include "core/config/accounts_recordset.h"
#include "core/config/config_setup.h"
#include "core/config/enciphered_text.h"
#include "core/config/server_type.h"
#include "core/state/app_state.h"
#include "platform/odbc/error.h"
#include "platform/text/text.h"
#include "ui/dialogs/account/mail_server_detection.h"

namespace {

// This is the address a new row holds between the insert and the fill, and it stays there if the
// second step throws.
constexpr std::u16string_view kNewAccountPlaceholder = u"NEW_PLOVEX_ZARVINDO_NEW";
constexpr int kNewAccountBatch = 100;

// The limit counts UTF-16 code units, not characters.
bool Fits(const std::u16string& text) {
    return text.size() <= static_cast<std::size_t>(kAccountTextLimit);
}

// Enciphered blob text; nothing when enciphering fails.
std::optional<ByteArray> Secret(const std::u16string& clear) {
    // Returning nothing on failure lets StoreAccount refuse rather than write anything.
    const auto enciphered = EncryptText(clear);
    if (!enciphered) {
        return std::nullopt;
    }
    ByteArray bytes;
    WriteBlobText(*enciphered, bytes);
    return bytes;
}

std::u16string Clear(const ByteArray& bytes) {
    return DecryptText(ReadBlobText(bytes));
}

}  // namespace

int DefaultPort(int serverType) {
    switch (serverType) {
        case server_type::kImapTls:
            return 993;
        case server_type::kPop3:
            return 110;
        case server_type::kPop3Tls:
            return 995;
        // IMAP and every unknown type, including -1, get 143.
        default:
            return 143;
    }
}

bool IsValidAccount(const AccountFields& a) {
    return !a.email.empty() && !a.server.empty() && !a.user.empty() && !a.password.empty() &&
           a.port >= 0 && a.port <= kMaxPort && Fits(a.email) && Fits(a.server) && Fits(a.user) &&
           Fits(a.password);
}

int AddAccountRow(CAppState& state, const DetectedServer& detected) {
    // The lock is held across both the insert and the fill.
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return -1;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    try {
        rs.Open();
        rs.AddNew();
        rs.m_TYPE = 0;
        rs.m_MODE = 0;
        rs.m_MAXMSG = kNewAccountBatch;
        rs.m_EMAIL = kNewAccountPlaceholder;
        rs.Update();
    } catch (const odbc::Error&) {
        return -1;
    }
    int id = -1;
    try {
        // The new row is reopened by its id. When it cannot be found, the result is -1 even though
        // the insert succeeded.
        rs.filter = u"[ID] = ?";
        rs.filterParams = {rs.AddedId()};
        rs.Requery();
        if (rs.IsEOF()) {
            return -1;
        }
        id = rs.m_ID;
        rs.Edit();
        // The address is cut to the limit so that it passes Fits in a later validation.
        rs.m_EMAIL = detected.email.substr(0, kAccountTextLimit);
        rs.m_SERVERTYPE = detected.serverType;
        rs.m_SERVER = detected.server;
        rs.m_PORT = detected.port;
        // For the Gmail host the user name is prefilled with the enciphered address. Other hosts
        // leave the user empty.
        if (txt::Contains(detected.server, kGmailImapHost)) {
            if (const auto user = Secret(detected.email)) {
                rs.m_USER = *user;
            }
        }
        rs.Update();
    } catch (const odbc::Error&) {
    }
    return id;
}

int AddAccount(CAppState& state, const std::function<std::optional<DetectedServer>()>& detect) {
    // Detection runs before any lock is taken, so it never holds the database.
    const auto detected = detect();
    if (!detected) {
        return -1;
    }
    return AddAccountRow(state, *detected);
}

AccountRead LoadAccount(CAppState& state, int id, AccountFields& out) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return AccountRead::Failed;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    // A failed open gives Failed, while an empty result gives NoRow, so the two can be told apart.
    if (!OpenById(rs, id)) {
        return AccountRead::Failed;
    }
    if (rs.IsEOF()) {
        return AccountRead::NoRow;
    }
    out.serverType = rs.m_SERVERTYPE;
    out.server = rs.m_SERVER;
    out.port = rs.m_PORT;
    out.user = Clear(rs.m_USER);
    out.password = Clear(rs.m_PASS);
    out.email = rs.m_EMAIL;
    // Any nonzero mode reads as true, and StoreAccount writes back only 1 or 0.
    out.recipientFilter = rs.m_MODE != 0;
    return AccountRead::Loaded;
}

bool StoreAccount(CAppState& state, int id, const AccountFields& a) {
    // Both values are enciphered before the lock, so a failure there leaves the database
    // untouched.
    const auto user = Secret(a.user);
    const auto password = Secret(a.password);
    if (!user || !password) {
        return false;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return false;
    }
    CZARVINDO_ACCOUNTS rs(state.configDatabase);
    if (!OpenById(rs, id)) {
        return false;
    }
    if (rs.IsEOF()) {
        // A missing row counts as success, matching EditAccountRecord, where NoRow returns true.
        return true;
    }
    try {
        rs.Edit();
        rs.m_SERVERTYPE = a.serverType;
        // The type column is reset to 0 on every store.
        rs.m_TYPE = 0;
        rs.m_SERVER = a.server;
        rs.m_PORT = a.port;
        rs.m_USER = *user;
        rs.m_PASS = *password;
        rs.m_EMAIL = a.email;
        rs.m_MODE = a.recipientFilter ? 1 : 0;
        rs.Update();
    } catch (const odbc::Error&) {
        return false;
    }
    return true;
}

bool EditAccountRecord(CAppState& state, int id, const std::function<bool(AccountFields&)>& edit) {
    AccountFields fields;
    switch (LoadAccount(state, id, fields)) {
        case AccountRead::Failed:
            return false;
        case AccountRead::NoRow:
            return true;
        case AccountRead::Loaded:
            break;
    }
    // When edit returns false, as on a cancelled dialog, nothing is stored.
    if (!edit(fields)) {
        return false;
    }
    return StoreAccount(state, id, fields);
}

int AddAndEditAccount(CAppState& state,
                      const std::function<std::optional<DetectedServer>()>& detect,
                      const std::function<bool(AccountFields&)>& edit) {
    const int id = AddAccount(state, detect);
    if (id == -1) {
        return -1;
    }
    if (!EditAccountRecord(state, id, edit)) {
        // A failed edit deletes the new row, so no placeholder row is left behind.
        DeleteAccount(state, id);
        return -1;
    }
    return id;
}
