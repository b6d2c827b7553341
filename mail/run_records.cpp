/*
 * Copies a loaded connection row and its account row into plain value structs, so a run can use
 * them without the recordsets: blob fields are read as text, USER and PASS are deciphered with the
 * state's passphrase, and the field definitions are parsed only to learn whether any has a label.
 */
#include "mail/run_records.h"

#include "core/config/accounts_recordset.h"
#include "core/config/blob_text.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"

ConnectionValues ReadConnectionValues(CAppState& state, const CZARVINDO_CONNECTS& record) {
    ConnectionValues c;
    c.id = record.m_ID;
    c.name = record.m_NAME;
    c.enabled = record.m_ENABLED;
    c.accountId = record.m_ACCOUNTID;
    c.filter = ReadBlobText(record.m_FILTER);
    c.table = record.m_TABLE;
    c.oldMsg = record.m_OLDMSG;
    c.oldFolder = record.m_OLDFOLDER;
    c.sourceFolder = record.m_TEXT[0];
    c.noEmlCopy = record.m_INT[0];
    // Any INT1 other than 1 becomes 0; for example, a stored 2 gives noHistory 0.
    c.noHistory = (record.m_INT[1] == 1) ? 1 : 0;

    // The definitions go into a scratch context and only SNAME is checked, so anyLabel stays false
    // when there are no definitions or every label is empty.
    DBFieldsContext fields;
    ReadFieldDefinitions(fields, ReadBlobText(record.m_FIELDS), state);
    for (const auto& label : fields.SNAME) {
        if (!label.empty()) {
            c.anyLabel = true;
        }
    }
    return c;
}

AccountValues ReadAccountValues(CAppState& state, const CZARVINDO_ACCOUNTS& record) {
    AccountValues a;
    a.id = record.m_ID;
    a.type = record.m_TYPE;
    a.email = record.m_EMAIL;
    a.mode = record.m_MODE;
    a.serverType = record.m_SERVERTYPE;
    a.server = record.m_SERVER;
    a.port = record.m_PORT;
    a.user = DecryptText(ReadBlobText(record.m_USER), state.cryptPassphrase);
    a.password = DecryptText(ReadBlobText(record.m_PASS), state.cryptPassphrase);
    a.maxMsg = record.m_MAXMSG;
    return a;
}
