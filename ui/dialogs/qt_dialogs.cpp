#include "ui/dialogs/qt_dialogs.h"

#include "ui/dialogs/field_editor/field_editor_dialog.h"
#include "ui/dialogs/report/report_range_dialog.h"
#include "ui/dialogs/timer/setup_timer_dialog.h"

// Dialogs not built yet answer as if cancelled.

int QtDialogs::AddAccount() {
    return -1;
}

bool QtDialogs::EditAccountRecord(int /*accountId*/) {
    return false;
}

std::optional<DetectedMailServer> QtDialogs::DetectMailServer(const std::u16string& /*email*/) {
    return std::nullopt;
}

void QtDialogs::ConnectionWizard() {}

std::optional<std::u16string> QtDialogs::EditConnectionName(const std::u16string& /*name*/) {
    return std::nullopt;
}

bool QtDialogs::EditConnectionAccount(int /*connectionId*/) {
    return false;
}

std::optional<std::u16string> QtDialogs::EditConnectionImapSource(
    const std::u16string& /*folder*/) {
    return std::nullopt;
}

std::optional<OldMessagesChoice> QtDialogs::EditConnectionOldMessages(
    std::int32_t /*mode*/, const std::u16string& /*folder*/) {
    return std::nullopt;
}

std::optional<OdbcTargetChoice> QtDialogs::EditConnectionOdbc(
    const std::u16string& /*connectString*/) {
    return std::nullopt;
}

std::optional<TableChoice> QtDialogs::EditConnectionTable(const std::u16string& /*connectString*/,
                                                          const std::u16string& /*table*/) {
    return std::nullopt;
}

bool QtDialogs::EditConnectionFields(const std::u16string& focusColumn) {
    return ::EditConnectionFields(pages_.state, pages_.boxes, focusColumn, parent_);
}

bool QtDialogs::ExportConnection(int /*connectionId*/) {
    return false;
}

bool QtDialogs::ImportConnection() {
    return false;
}

bool QtDialogs::EmlFilter() {
    return RunReportFilter(pages_.state, pages_.boxes, parent_);
}

bool QtDialogs::EmlReset(int connectionId, txt::Time from, txt::Time to) {
    return RunHistoryReset(pages_.state, pages_.boxes, connectionId, from, to, parent_);
}

bool QtDialogs::TimerSetup() {
    SetupTimer dialog(pages_.state, parent_);
    return dialog.exec() == QDialog::Accepted;
}
