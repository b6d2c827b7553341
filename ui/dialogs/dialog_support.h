// What the dialogs share: text conversion, the fonts of the settings, message boxes for
// a dialog's outcome, and workers whose result comes back as a queued call.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "ui/dialogs/account/account_test.h"

class QHBoxLayout;
class QWidget;

inline QString Qs(const std::u16string& text) {
    return QString::fromStdU16String(text);
}
inline std::u16string Us(const QString& text) {
    return text.toStdU16String();
}
// UI text #n as a QString.
inline QString Tx(int n) {
    return Qs(UiText(n));
}

// Sets the font of the settings on the widgets (a missing face keeps the widget's own).
void SetFont(const FontSpec& spec, std::initializer_list<QWidget*> widgets);

// The row under a dialog: `leading` on the left, then OK and Cancel on the right.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> leading, QWidget* ok, QWidget* cancel);

// While a worker runs: every control of the dialog but `keep` (its Cancel) is disabled.
void SetBusy(QWidget* dialog, bool busy, QWidget* keep);

inline void ShowMessage(MessageBoxPort& boxes, const DialogMessage& m) {
    boxes.Show(m.text, m.caption, m.icon, MsgButtons::Ok);
}

// Where a worker hands its result: the receiver on the UI thread while it lives.
class WorkerLink {
  public:
    explicit WorkerLink(QObject* receiver) : receiver_(receiver) {}
    // From the receiver's destructor: later results are dropped.
    void Detach() {
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }
    // From any thread: runs `call` on the receiver's thread unless it is gone by then.
    void Post(std::function<void()> call) {
        const std::lock_guard lock(mutex_);
        if (receiver_) {
            QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
        }
    }

  private:
    std::mutex mutex_;
    QObject* receiver_;
};

// A new thread running `body`. Throws std::system_error when the system cannot start one.
std::thread NewWorkerThread(std::function<void()> body);
// Tests: the next `count` thread starts fail as on a system that has no threads left.
void FailWorkerStartsForTest(int count);

// The box of a worker that could not be started; the caption names its task.
void ShowWorkerNotStarted(MessageBoxPort& boxes, const std::u16string& task);

// Runs `work` on a short-lived thread of its own; `done` gets its result on the UI thread.
// False when no thread could be started: nothing runs then, and `done` never comes.
template <typename Result>
bool StartWorker(const std::shared_ptr<WorkerLink>& link, std::function<Result()> work,
                 std::function<void(Result)> done) {
    try {
        NewWorkerThread([link, work = std::move(work), done = std::move(done)] {
            Result result = work();
            link->Post([done, result = std::move(result)] { done(result); });
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
