/*
 * Provides helpers shared by the dialogs: fonts and button rows for layout, enabling controls
 * around a worker, and starting worker threads. g_failingStarts is shared by NewWorkerThread and
 * FailWorkerStartsForTest, so a test can make a set number of thread starts throw.
 */
#include "ui/dialogs/dialog_support.h"

#include <QHBoxLayout>
#include <QWidget>
#include <atomic>
#include <cerrno>

#include "ui/widgets/ui_font.h"

void SetFont(const FontSpec& spec, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        if (!spec.face.empty()) {
            w->setFont(UiFont(spec, w->font()));
        }
    }
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> leading, QWidget* ok, QWidget* cancel) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : leading) {
        row->addWidget(w);
    }
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void SetBusy(QWidget* dialog, bool busy, QWidget* keep) {
    // Only direct children are switched. A widget nested in a child container follows its parent's
    // enabled state in Qt.
    for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w != keep) {
            w->setEnabled(!busy);
        }
    }
}

namespace {

std::atomic<int> g_failingStarts{0};

}  // namespace

std::thread NewWorkerThread(std::function<void()> body) {
    int failing = g_failingStarts.load();
    // compare_exchange_weak reloads `failing` on failure, so concurrent starts each use up exactly
    // one count. With a count of 2, the first two calls throw and the third starts a thread.
    while (failing > 0 && !g_failingStarts.compare_exchange_weak(failing, failing - 1)) {
    }
    if (failing > 0) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread start refused (test)");
    }
    return std::thread(std::move(body));
}

void FailWorkerStartsForTest(int count) {
    g_failingStarts = count;
}

void ShowWorkerNotStarted(MessageBoxPort& boxes, const std::u16string& task) {
    // The fixed sentence is the box text, and `task` goes to the caption.
    boxes.Show(u"Process could not be started!", task, MsgIcon::Error, MsgButtons::Ok);
}
