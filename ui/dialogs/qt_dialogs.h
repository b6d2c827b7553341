// The dialogs as Qt windows, owned by the main window.
#pragma once

#include "ui/dialogs/dialogs.h"
#include "ui/pages/page_context.h"

// Only declared here, since this header stores nothing but a pointer to it.
class QWidget;

// Each override shown in qt_dialogs.cpp creates its window with `parent_` as parent and waits for
// it to close before returning.
class QtDialogs : public Dialogs {
  public:
    // `pages_` is a value member, so the context passed in is copied. `parent_` is only borrowed
    // and must stay alive while dialogs are opened through this object.
    QtDialogs(const PageContext& pages, QWidget* parent) : pages_(pages), parent_(parent) {}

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

  private:
    // Source of the state and message boxes handed to each dialog.
    PageContext pages_;
    // Parent of each dialog window; not owned here.
    QWidget* parent_;
};
