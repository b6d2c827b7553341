/*
 * Reads and writes single columns of ZARVINDO_CONNECTS rows by ID, and inserts, copies and deletes
 * whole rows. Every public call does its database work under the configuration database's lock,
 * opens that database on demand and works through a CZARVINDO_CONNECTS recordset. The helpers
 * ReadConnection and WriteConnection hold that sequence once, so each getter or setter only
 * supplies a lambda that picks or sets its columns. Inserts take two steps: the row is added under
 * kNewRowPlaceholder, then RenameAddedRow finds it again by its added ID and gives it its real
 * name. Connect strings pass through EncryptText and DecryptText on the way in and out.
 */
#include "core/config/connection_store.h"

#include <functional>
#include <optional>

#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/error.h"
#include "platform/text/text.h"

namespace {

// The one-row read: `read` runs on the row when there is one.
template <typename T>
T ReadConnection(CAppState& state, int id, const std::function<T(CZARVINDO_CONNECTS&)>& read) {
    // The lock lives until the function returns, so the open, the query and `read` all see one
    // state of the database. T() is the result of every failure: the empty text for ReadText, and
    // an empty optional for GetConnectionAccountFilter.
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return T();
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    // A failed open and a missing row both give T(), so a ReadText caller cannot tell either one
    // from an empty column.
    if (!OpenById(rs, id) || rs.IsEOF()) {
        return T();
    }
    return read(rs);
}

// Fixes T as std::u16string so the getters can pass a lambda directly; a lambda cannot deduce the
// std::function template argument of ReadConnection.
std::u16string ReadText(CAppState& state, int id,
                        const std::function<std::u16string(CZARVINDO_CONNECTS&)>& read) {
    return ReadConnection<std::u16string>(state, id, read);
}

// The one-row write: Edit, `set`, Update.
int WriteConnection(CAppState& state, int id, const std::function<void(CZARVINDO_CONNECTS&)>& set) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return 0;
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    if (!OpenById(rs, id)) {
        return 0;
    }
    // No row with the ID counts as success with nothing written, so only an open failure or an
    // odbc::Error gives 0.
    if (rs.IsEOF()) {
        return 1;
    }
    // An odbc::Error from Edit, `set` or Update is handed to NoteConfigLock before 0 is returned.
    try {
        rs.Edit();
        set(rs);
        rs.Update();
    } catch (const odbc::Error& e) {
        NoteConfigLock(state, e);
        return 0;
    }
    return 1;
}

// Maps 1 to 0 and every other value, such as 0, 2 or -1, to 1.
std::int32_t Flipped(std::int32_t value) {
    return value == 1 ? 0 : 1;
}

// Wraps WriteBlobText so a blob column can be set from a text in one expression, as AddConnection
// does for its empty blobs.
ByteArray Blob(const std::u16string& text) {
    ByteArray bytes;
    WriteBlobText(text, bytes);
    return bytes;
}

// After an insert: renames the row it added, which carries the placeholder name, and
// returns its ID, or -1.
int RenameAddedRow(CZARVINDO_CONNECTS& rs, const std::u16string& name) {
    // The recordset is then re-queried on this ID alone, and its filter and parameters are
    // replaced.
    const std::int64_t id = rs.AddedId();
    rs.filter = u"[ID] = ?";
    rs.filterParams = {id};
    try {
        rs.Requery();
    } catch (const odbc::Error&) {
        return -1;
    }
    // The placeholder check makes sure only the row just added gets renamed. If the ID leads to a
    // row with any other name, nothing is renamed and -1 is returned. The inserted row then keeps
    // the placeholder name.
    if (rs.IsEOF() || rs.m_NAME != kNewRowPlaceholder) {
        return -1;
    }
    const int added = rs.m_ID;
    try {
        rs.Edit();
        rs.m_NAME = name;
        rs.Update();
    } catch (const odbc::Error&) {
        return -1;
    }
    return added;
}

}  // namespace

std::u16string GetConnectionName(CAppState& state, int id) {
    return ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return rs.m_NAME; });
}

std::u16string GetConnectionImapFolder(CAppState& state, int id) {
    return ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return rs.m_TEXT[0]; });
}

std::u16string GetConnectionAttachmentFolder(CAppState& state, int id) {
    return ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return rs.m_TEXT[1]; });
}

std::u16string GetConnectionTable(CAppState& state, int id) {
    return ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return rs.m_TABLE; });
}

std::u16string GetConnectionFields(CAppState& state, int id) {
    return ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return ReadBlobText(rs.m_FIELDS); });
}

// The stored blob is decrypted with the process passphrase. A failed open, a missing row and a
// failed decryption all give the empty text.
std::u16string GetConnectionOdbc(CAppState& state, int id) {
    const std::u16string sealed =
        ReadText(state, id, [](CZARVINDO_CONNECTS& rs) { return ReadBlobText(rs.m_ODBC); });
    return DecryptText(sealed, state.cryptPassphrase);
}

// Written out instead of using ReadConnection because it fills two outputs and still returns 1 for
// a missing row, leaving the outputs as the caller set them.
int GetConnectionOldMessages(CAppState& state, int id, std::int32_t& mode, std::u16string& folder) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return 0;
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    if (!OpenById(rs, id)) {
        return 0;
    }
    if (!rs.IsEOF()) {
        mode = rs.m_OLDMSG;
        folder = rs.m_OLDFOLDER;
    }
    return 1;
}

int GetConnectionAccountFilter(CAppState& state, int id, std::int32_t& accountId,
                               std::u16string& filter) {
    // The optional separates a row that was read from a failure. On a failure ReadConnection gives
    // an empty optional and the result is 0, while a row with an empty filter still gives 1.
    const auto row = ReadConnection<std::optional<std::pair<std::int32_t, std::u16string>>>(
        state, id, [](CZARVINDO_CONNECTS& rs) {
            return std::make_optional(std::make_pair(rs.m_ACCOUNTID, ReadBlobText(rs.m_FILTER)));
        });
    if (!row) {
        return 0;
    }
    accountId = row->first;
    // This way a successful read never hands back an empty filter.
    filter = row->second.empty() ? u"*" : row->second;
    return 1;
}

int SetConnectionName(CAppState& state, int id, const std::u16string& name) {
    return WriteConnection(state, id, [&](CZARVINDO_CONNECTS& rs) { rs.m_NAME = name; });
}

int SetConnectionImapFolder(CAppState& state, int id, const std::u16string& folder) {
    return WriteConnection(state, id, [&](CZARVINDO_CONNECTS& rs) { rs.m_TEXT[0] = folder; });
}

int SetConnectionAttachmentFolder(CAppState& state, int id, const std::u16string& folder) {
    // Trimming turns an entry of blanks only into the empty text.
    return WriteConnection(state, id,
                           [&](CZARVINDO_CONNECTS& rs) { rs.m_TEXT[1] = txt::Trim(folder); });
}

int SetConnectionOldMessages(CAppState& state, int id, std::int32_t mode,
                             const std::u16string& folder) {
    return WriteConnection(state, id, [&](CZARVINDO_CONNECTS& rs) {
        rs.m_OLDMSG = mode;
        rs.m_OLDFOLDER = folder;
    });
}

int SetConnectionOdbc(CAppState& state, int id, const std::u16string& connectString) {
    // Enciphered before the database is locked: the key derivation takes a moment.
    const auto sealed = EncryptText(connectString, state.cryptPassphrase);
    // The empty connect string gets past this check: EncryptText returns the empty text for it,
    // which is then stored and clears the column.
    if (!sealed) {
        return 0;
    }
    return WriteConnection(state, id,
                           [&](CZARVINDO_CONNECTS& rs) { WriteBlobText(*sealed, rs.m_ODBC); });
}

int SetConnectionFields(CAppState& state, int id, const std::u16string& fields) {
    return WriteConnection(state, id,
                           [&](CZARVINDO_CONNECTS& rs) { WriteBlobText(fields, rs.m_FIELDS); });
}

int SetConnectionSampleMessage(CAppState& state, int id, const std::u16string& sample) {
    return WriteConnection(
        state, id, [&](CZARVINDO_CONNECTS& rs) { WriteBlobText(sample, rs.m_SAMPLEMESSAGE); });
}

int SetConnectionTable(CAppState& state, int id, const std::u16string& table) {
    return WriteConnection(state, id, [&](CZARVINDO_CONNECTS& rs) { rs.m_TABLE = table; });
}

int SetConnectionAccountFilter(CAppState& state, int id, std::int32_t accountId,
                               const std::u16string& filter) {
    return WriteConnection(state, id, [&](CZARVINDO_CONNECTS& rs) {
        rs.m_ACCOUNTID = accountId;
        WriteBlobText(filter, rs.m_FILTER);
    });
}

int SetConnectionEnabled(CAppState& state, int id, bool enabled) {
    return WriteConnection(state, id,
                           [&](CZARVINDO_CONNECTS& rs) { rs.m_ENABLED = enabled ? 1 : 0; });
}

int ToggleSaveEml(CAppState& state, int id) {
    // The new value is computed from the value read under the lock, so two calls in a row bring
    // back the first 0 or 1.
    return WriteConnection(state, id,
                           [](CZARVINDO_CONNECTS& rs) { rs.m_INT[0] = Flipped(rs.m_INT[0]); });
}

int ToggleProcessingMode(CAppState& state, int id) {
    return WriteConnection(state, id,
                           [](CZARVINDO_CONNECTS& rs) { rs.m_INT[1] = Flipped(rs.m_INT[1]); });
}

int AddConnection(CAppState& state, const std::u16string& name) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return -1;
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    // An open failure is swallowed here and IsOpen decides afterwards, so a failed open and a
    // failed insert both end in -1.
    try {
        rs.Open();
    } catch (const odbc::Error&) {
    }
    bool inserted = false;
    if (rs.IsOpen()) {
        try {
            // Each default is set explicitly: enabled, no account (-1), empty FIELDS, FILTER and
            // SAMPLEMESSAGE blobs, INT0 = 1 and INT1 = 0.
            rs.AddNew();
            rs.m_MODE = 0;
            rs.m_NAME = kNewRowPlaceholder;
            rs.m_ENABLED = 1;
            rs.m_ACCOUNTID = -1;
            rs.m_FIELDS = Blob(u"");
            rs.m_FILTER = Blob(u"");
            rs.m_SAMPLEMESSAGE = Blob(u"");
            rs.m_OLDMSG = 0;
            rs.m_OLDFOLDER.clear();
            rs.m_INT[0] = 1;
            rs.m_INT[1] = 0;
            rs.Update();
            inserted = true;
        } catch (const odbc::Error&) {
        }
    }
    // The rename runs on the same recordset while the lock is still held, so no other call under
    // this lock can reach the placeholder row in between.
    return inserted ? RenameAddedRow(rs, name) : -1;
}

int CopyConnection(CAppState& state, int sourceId) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return -1;
    }
    CZARVINDO_CONNECTS source(state.configDatabase);
    CZARVINDO_CONNECTS copy(state.configDatabase);
    std::u16string sourceName;
    bool inserted = false;
    // A missing source row gives -1 without the copy recordset ever being opened.
    if (OpenById(source, sourceId) && !source.IsEOF()) {
        try {
            copy.Open();
        } catch (const odbc::Error&) {
        }
        if (copy.IsOpen()) {
            try {
                copy.AddNew();
                CopyConnectsRecord(source, copy);
                // The source's name is saved before the source recordset is closed. The copy's
                // NAME, just copied from the source, is then replaced by the placeholder so
                // RenameAddedRow can recognise the row.
                sourceName = source.m_NAME;
                source.Close();
                copy.m_NAME = kNewRowPlaceholder;
                copy.Update();
                inserted = true;
            } catch (const odbc::Error&) {
            }
        }
    }
    if (!inserted) {
        return -1;
    }
    // For example, a source named Orders gives UI text 520 followed by " Orders".
    return RenameAddedRow(copy, UiText(520) + u" " + sourceName);
}

int DeleteConnection(CAppState& state, int id) {
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return 0;
    }
    CZARVINDO_CONNECTS rs(state.configDatabase);
    // DeleteById's result is returned unchanged.
    return DeleteById(rs, id);
}
