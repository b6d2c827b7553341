// What the field editor works on: the current connection's row and its account's row,
// read once when it opens, and what OK stores.
#pragma once

#include <optional>
#include <string>

#include "mail/run_records.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/stream.h"

class CAppState;
class DBFieldsContext;
class MessageBoxPort;

struct FieldEditorData {
    int connectionId = 0;
    ConnectionValues connection;
    AccountValues account;
    std::u16string fields;      // FIELDS
    std::u16string samplePage;  // SAMPLEMESSAGE
};

// The connection's and its account's rows; nothing when the configuration database cannot
// be opened or either row is missing (the editor is not shown then).
std::optional<FieldEditorData> LoadFieldEditorData(CAppState& state, int connectionId);

// Stores the field definitions and the sample page; false when either write fails.
bool StoreFieldEditorResult(CAppState& state, int connectionId, const DBFieldsContext& fields,
                            const std::u16string& samplePage);

// The newest message of the account that passes the connection's filter; nothing for an
// account of another type or an unknown server type. Failures are shown in `boxes`.
std::optional<mailkit::Email> FetchSampleMessage(const FieldEditorData& data,
                                                 const mailkit::TransportSettings& transport,
                                                 MessageBoxPort& boxes);

// The sample page of a fetched message, from the sample template's text.
std::u16string SamplePageOf(std::u16string pageTemplate, const CAppState& state,
                            const mailkit::Email& message, bool noEmlCopy);
