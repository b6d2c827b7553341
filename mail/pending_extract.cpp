// TEMPORARY: stand-ins for the field engine's entry points until that branch has them.
#include "mail/pending_extract.h"

#include "core/app_state.h"
#include "core/blob_text.h"
#include "core/connection_store.h"
#include "core/connects_recordset.h"
#include "core/enciphered_text.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "extract/field_values.h"
#include "extract/message_text.h"
#include "extract/target_database.h"
#include "extract/value_extraction.h"
#include "platform/text/text.h"

// Builds a field context from the connection's record, loads the message into it, extracts the
// field values from the message text and inserts one row; false when the extraction or the insert
// fails.
bool ProcessMessage(const CZARVINDO_CONNECTS& connection, const mailkit::Email& message,
                    CAppState& state, const std::u16string& emlPath) {
    DBFieldsContext ctx;
    // The connect string is kept enciphered in a blob and is deciphered with the state's
    // passphrase before use.
    ctx.connectString = DecryptText(ReadBlobText(connection.m_ODBC), state.cryptPassphrase);
    ctx.tableName = connection.m_TABLE;
    ReadFieldDefinitions(ctx, ReadBlobText(connection.m_FIELDS), state);
    const std::u16string folder = txt::Trim(connection.m_TEXT[1]);
    // The folder is trimmed first, so a folder of blanks only also falls back to the state's
    // attachment folder.
    ctx.attachmentBaseFolder = folder.empty() ? state.attachmentFolder : folder;
    LoadMailData(ctx, message);
    const std::u16string text = BuildMessageText(state, &message, emlPath);
    bool ok = ExtractFieldValues(ctx, text);
    // The row is inserted only when every value was extracted; a failed extraction writes nothing.
    if (ok) {
        ok = InsertRow(ctx, state);
    }
    return ok;
}

// Rewrites the connection's field list to match the target table. False without any change when
// the fields, connect string or table are empty.
bool SyncFieldList(CAppState& state, int connectionId) {
    const std::u16string fields = GetConnectionFields(state, connectionId);
    const std::u16string connect = GetConnectionOdbc(state, connectionId);
    const std::u16string table = GetConnectionTable(state, connectionId);
    if (fields.empty() || connect.empty() || table.empty()) {
        return false;
    }
    const auto synced = BuildSyncedFields(fields, connect, table, state);
    // True only when a synced list was built and SetConnectionFields reports exactly one record
    // changed.
    return synced && SetConnectionFields(state, connectionId, *synced) == 1;
}
