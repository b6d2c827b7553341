/*
 * Turns the Dialogs calls into Qt windows. Each one hands the stored page context's state and
 * message boxes, plus the parent widget, to a dialog or a run function. The bool results are true
 * only when that dialog ends accepted.
 */
#include "ui/dialogs/qt_dialogs.h"

#include <QFileDialog>

#include "ui/dialogs/field_editor/field_editor_dialog.h"
#include "ui/dialogs/report/report_range_dialog.h"
#include "ui/dialogs/timer/setup_timer_dialog.h"

// Dialogs not built yet answer as if cancelled.

bool QtDialogs::EditConnectionFields(const std::u16string& focusColumn) {
    return ::EditConnectionFields(pages_.state, pages_.boxes, focusColumn, parent_);
}

bool QtDialogs::EmlFilter() {
    return RunReportFilter(pages_.state, pages_.boxes, parent_);
}

bool QtDialogs::EmlReset(int connectionId, txt::Time from, txt::Time to) {
    return RunHistoryReset(pages_.state, pages_.boxes, connectionId, from, to, parent_);
}

bool QtDialogs::TimerSetup() {
    SetupTimer dialog(pages_.state, pages_.boxes, parent_);
    return dialog.exec() == QDialog::Accepted;
}

// When the user cancels, QFileDialog gives an empty QString, so an empty string comes back.
std::u16string QtDialogs::ChooseFolder(const std::u16string& title) {
    return QFileDialog::getExistingDirectory(parent_, QString::fromStdU16String(title))
        .toStdU16String();
}
