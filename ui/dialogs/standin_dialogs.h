// Dialogs that show nothing: each call is recorded and answered as the test says.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/dialogs.h"

class StandinDialogs : public Dialogs {
  public:
    // One recorded call: the method's name and its arguments as text.
    struct Call {
        std::string name;
        std::vector<std::u16string> args;
        bool operator==(const Call&) const = default;
    };

    int AddAccount() override;
    bool EditAccountRecord(int accountId) override;
    std::optional<DetectedMailServer> DetectMailServer(const std::u16string& email) override;
    void ConnectionWizard() override;
    std::optional<std::u16string> EditConnectionName(const std::u16string& name) override;
    bool EditConnectionAccount(int connectionId) override;
    std::optional<std::u16string> EditConnectionImapSource(const std::u16string& folder) override;
    std::optional<OldMessagesChoice> EditConnectionOldMessages(
        std::int32_t mode, const std::u16string& folder) override;
    std::optional<OdbcTargetChoice> EditConnectionOdbc(
        const std::u16string& connectString) override;
    TableOutcome EditConnectionTable(const std::u16string& connectString,
                                     const std::u16string& table,
                                     const std::u16string& storedFields) override;
    bool EditConnectionFields(const std::u16string& focusColumn) override;
    bool ExportConnection(int connectionId) override;
    bool ImportConnection() override;
    bool EmlFilter() override;
    bool EmlReset(int connectionId, txt::Time from, txt::Time to) override;
    bool TimerSetup() override;
    std::u16string ChooseFolder(const std::u16string& title) override;

    // The names of the recorded calls, in order.
    std::vector<std::string> Names() const;

    std::vector<Call> calls;

    // Answers; the defaults are Cancel.
    std::function<int()> addAccount = [] { return -1; };
    bool editAccountRecord = false;
    std::optional<DetectedMailServer> detectMailServer;
    std::function<void()> connectionWizard = [] {};
    std::optional<std::u16string> connectionName;
    std::function<bool(int)> editConnectionAccount = [](int) { return false; };
    std::optional<std::u16string> imapSource;
    std::optional<OldMessagesChoice> oldMessages;
    std::optional<OdbcTargetChoice> odbcTarget;
    std::optional<TableChoice> table;
    bool tablesUnread = false;  // OK while the target's tables could not be read
    bool editConnectionFields = false;
    bool exportConnection = false;
    bool importConnection = false;
    std::function<bool()> emlFilter = [] { return false; };
    bool emlReset = false;
    bool timerSetup = false;
    // Called while the chooser is "open"; what it returns is the folder chosen.
    std::function<std::u16string()> chooseFolder = [] { return std::u16string(); };
};
