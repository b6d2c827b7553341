/*
 * Loads what the field editor works on, stores its result, and builds sample pages. Loading reads
 * the connection's values, FIELDS text and sample page, and then the connection's account, all
 * under the configuration database lock. Storing writes the fields and the sample page through two
 * separate calls. FetchSampleMessage chooses the IMAP or POP3 fetch by the account's server type,
 * and SamplePageOf turns a fetched message into the page stored with the connection.
 */
#include "ui/dialogs/field_editor/field_editor_data.h"

#include "core/config/accounts_recordset.h"
#include "core/config/blob_text.h"
#include "core/config/config_setup.h"
#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "core/config/server_type.h"
#include "core/state/app_state.h"
#include "extract/field_definitions.h"
#include "extract/message_text.h"
#include "mail/sample_fetch.h"
#include "platform/odbc/error.h"
#include "ui/dialogs/sample/sample_pages.h"
#include "ui/pages/page_template.h"

std::optional<FieldEditorData> LoadFieldEditorData(CAppState& state, int connectionId) {
    // The lock is held until return, across both recordsets.
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return std::nullopt;
    }
    try {
        FieldEditorData data;
        data.connectionId = connectionId;
        // The account ID is carried out of the inner block, so the connects recordset goes out of
        // scope before the accounts recordset opens on the same database.
        int accountId = -1;
        {
            CZARVINDO_CONNECTS rs(state.configDatabase);
            if (!OpenById(rs, connectionId) || rs.IsEOF()) {
                return std::nullopt;
            }
            data.connection = ReadConnectionValues(state, rs);
            data.fields = ReadBlobText(rs.m_FIELDS);
            // Stored in the language of its fetch; shown in the language of now.
            data.samplePage = SamplePageInUiLanguage(ReadBlobText(rs.m_SAMPLEMESSAGE),
                                                     LoadPageTemplate(kSamplePageTemplate));
            accountId = rs.m_ACCOUNTID;
        }
        CZARVINDO_ACCOUNTS rs(state.configDatabase);
        // A connection whose account row is missing loads nothing, just like a missing connection.
        if (!OpenById(rs, accountId) || rs.IsEOF()) {
            return std::nullopt;
        }
        data.account = ReadAccountValues(state, rs);
        return data;
    } catch (const odbc::Error&) {
        return std::nullopt;
    }
}

bool StoreFieldEditorResult(CAppState& state, int connectionId, const DBFieldsContext& fields,
                            const std::u16string& samplePage) {
    // Both calls always run, even when the first fails, and each must report 1. If the fields are
    // stored but the sample is not, the result is false even though the fields changed.
    const bool f = SetConnectionFields(state, connectionId, WriteFieldDefinitions(fields)) == 1;
    const bool s = SetConnectionSampleMessage(state, connectionId, samplePage) == 1;
    return f && s;
}

std::optional<mailkit::Email> FetchSampleMessage(const FieldEditorData& data,
                                                 const mailkit::TransportSettings& transport,
                                                 MessageBoxPort& boxes) {
    // Only accounts of type 0 fetch a sample; any other type yields nothing.
    if (data.account.type != 0) {
        return std::nullopt;
    }
    // Each of the three IMAP server types goes to the IMAP fetch and each of the two POP3 types to
    // the POP3 fetch. Any other server type yields nothing.
    switch (data.account.serverType) {
        case server_type::kImap:
        case server_type::kImapTls:
        case server_type::kImapStartTls:
            return FetchSampleImapMessage(data.connection, data.account, transport, boxes);
        case server_type::kPop3:
        case server_type::kPop3Tls:
            return FetchSamplePop3Message(data.connection, data.account, transport, boxes);
        default:
            return std::nullopt;
    }
}

std::u16string SamplePageOf(std::u16string pageTemplate, const CAppState& state,
                            const mailkit::Email& message, bool noEmlCopy) {
    const std::u16string text = BuildMessageText(state, &message, ExampleEmlPath(noEmlCopy));
    // The page is filled with the sender, only the first recipient (GetTo(0)), the subject and the
    // built message text.
    return SamplePage(std::move(pageTemplate), message.From(), message.GetTo(0), message.Subject(),
                      text);
}
