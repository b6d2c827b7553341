/*
 * Each override first appends a Call with its name and its arguments as text, then answers from
 * the matching public member. Answers held as std::function run at call time, so a test can react
 * or change state mid-call. Tests inspect `calls`, or Names for the order alone, afterwards.
 */
#include "ui/dialogs/standin_dialogs.h"

#include <string>

#include "platform/text/utf.h"

namespace {

// Decimal text converted from UTF-8, so a recorded argument compares as text: 42 is recorded as
// u"42".
std::u16string Number(long long n) {
    return txt::FromUtf8(std::to_string(n));
}

}  // namespace

int StandinDialogs::AddAccount() {
    calls.push_back({"AddAccount", {}});
    // The call is recorded before addAccount runs, so the function already sees it in `calls`.
    return addAccount();
}

bool StandinDialogs::EditAccountRecord(int accountId) {
    calls.push_back({"EditAccountRecord", {Number(accountId)}});
    return editAccountRecord;
}

std::optional<DetectedMailServer> StandinDialogs::DetectMailServer(const std::u16string& email) {
    calls.push_back({"DetectMailServer", {email}});
    return detectMailServer;
}

void StandinDialogs::ConnectionWizard() {
    calls.push_back({"ConnectionWizard", {}});
    connectionWizard();
}

std::optional<std::u16string> StandinDialogs::EditConnectionName(const std::u16string& name) {
    calls.push_back({"EditConnectionName", {name}});
    return connectionName;
}

bool StandinDialogs::EditConnectionAccount(int connectionId) {
    calls.push_back({"EditConnectionAccount", {Number(connectionId)}});
    // The id is passed on, so the answer can depend on which connection is edited.
    return editConnectionAccount(connectionId);
}

std::optional<std::u16string> StandinDialogs::EditConnectionImapSource(
    const std::u16string& folder) {
    calls.push_back({"EditConnectionImapSource", {folder}});
    return imapSource;
}

std::optional<OldMessagesChoice> StandinDialogs::EditConnectionOldMessages(
    std::int32_t mode, const std::u16string& folder) {
    calls.push_back({"EditConnectionOldMessages", {Number(mode), folder}});
    return oldMessages;
}

std::optional<OdbcTargetChoice> StandinDialogs::EditConnectionOdbc(
    const std::u16string& connectString) {
    calls.push_back({"EditConnectionOdbc", {connectString}});
    return odbcTarget;
}

TableOutcome StandinDialogs::EditConnectionTable(const std::u16string& connectString,
                                                 const std::u16string& tableName,
                                                 const std::u16string& storedFields) {
    calls.push_back({"EditConnectionTable", {connectString, tableName, storedFields}});
    // tablesUnread is checked first and wins over any set `table`; the choice is then left empty.
    if (tablesUnread) {
        return {TableOutcome::End::TablesUnread, {}};
    }
    if (!table) {
        // With no table set, the answer is a default-built TableOutcome.
        return {};
    }
    return {TableOutcome::End::Chosen, *table};
}

bool StandinDialogs::EditConnectionFields(const std::u16string& focusColumn) {
    calls.push_back({"EditConnectionFields", {focusColumn}});
    return editConnectionFields;
}

bool StandinDialogs::ExportConnection(int connectionId) {
    calls.push_back({"ExportConnection", {Number(connectionId)}});
    return exportConnection;
}

bool StandinDialogs::ImportConnection() {
    calls.push_back({"ImportConnection", {}});
    return importConnection;
}

bool StandinDialogs::EmlFilter() {
    calls.push_back({"EmlFilter", {}});
    return emlFilter();
}

bool StandinDialogs::EmlReset(int connectionId, txt::Time from, txt::Time to) {
    // Both times are recorded as their numeric value, after the connection id.
    calls.push_back({"EmlReset", {Number(connectionId), Number(from), Number(to)}});
    return emlReset;
}

bool StandinDialogs::TimerSetup() {
    calls.push_back({"TimerSetup", {}});
    return timerSetup;
}

std::u16string StandinDialogs::ChooseFolder(const std::u16string& title) {
    calls.push_back({"ChooseFolder", {title}});
    // The chooser function runs after the call is recorded, and its result is the folder given
    // back.
    return chooseFolder();
}

std::vector<std::string> StandinDialogs::Names() const {
    std::vector<std::string> names;
    // Arguments are dropped, leaving only the call order to compare.
    for (const auto& c : calls) {
        names.push_back(c.name);
    }
    return names;
}
