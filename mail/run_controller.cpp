#include "mail/run_controller.h"

#include <system_error>
#include <thread>

#include "core/app_state.h"
#include "core/log_writer.h"
#include "core/message_box.h"
#include "core/tray_icon.h"
#include "core/ui_text.h"
#include "core/window_ports.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"

namespace {

constexpr int kTrayFrameMs = 500;

void ShowControl(RunControl* control, bool visible) {
    if (control != nullptr) {
        control->Show(visible);
    }
}

// The IDs of a run of all connections, in name order; disabled ones are logged.
void QueueEnabledConnections(CAppState& state, MessageBoxPort& boxes);

}  // namespace

void StartRun(int connectionId, CAppState& state, MessageBoxPort* boxes) {
    bool expected = false;
    if (!state.runInProgress.compare_exchange_strong(expected, true)) {
        WriteLog(state, UiText(1401));
        return;
    }
    // The previous worker cleared the flag as its last step; collect its thread.
    if (state.runWorker.joinable()) {
        state.runWorker.join();
    }
    state.runQueue.clear();
    state.stopRequest = false;

    HeadlessMessageBoxes headless(state);
    MessageBoxPort& box = (boxes != nullptr && !state.unattended) ? *boxes : headless;
    if (connectionId != -1) {
        state.runQueue.push_back(static_cast<unsigned>(connectionId));
    } else {
        QueueEnabledConnections(state, box);
    }

    try {
        state.runWorker = std::thread([&state] { RunQueueThread(state); });
    } catch (const std::system_error&) {
        state.runInProgress = false;
        box.Show(u"Process could not be started!", u"Run", MsgIcon::Error, MsgButtons::Ok);
    }
}

int RunQueueThread(CAppState& state) {
    state.runCounter = 0;
    state.runInProgress = true;
    TrayIcon* tray = state.trayIcon.load();
    if (!state.unattended && tray != nullptr) {
        tray->StartAnimation(kTrayFrameMs);
    }
    ShowControl(state.runControl.load(), false);
    ShowControl(state.stopControl.load(), true);

    for (const unsigned id : state.runQueue) {
        if (!state.stopRequest) {
            RunConnection(state, static_cast<int>(id));
        }
    }
    if (state.stopRequest) {
        WriteLog(state, UiText(1404));
        state.stopRequest = false;
    }

    ShowControl(state.stopControl.load(), false);
    ShowControl(state.runControl.load(), true);
    if (!state.unattended && tray != nullptr) {
        tray->StopAnimation();
    }
    WriteLog(state, UiText(1403));
    state.timerReference = txt::Now();
    if (state.runCounter > 0) {
        ShowTrayBalloon(state, txt::Format(u"%d %s", state.runCounter.load(), UiText(1308)),
                        UiText(1300));
    }
    state.runInProgress = false;
    return 0;
}
