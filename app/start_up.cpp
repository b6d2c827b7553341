#include "app/start_up.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "core/settings/settings_loader.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "mail/run_controller.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"

namespace {

constexpr int kVersionMajor = 6;
constexpr int kVersionMinor = 4;
constexpr int kVersionBuild = 0;
constexpr auto kPause = std::chrono::seconds(10);
constexpr auto kCommandLineLockWait = std::chrono::milliseconds(2000);

std::atomic<bool>* g_stopRequest = nullptr;
// The first stop signal that arrived, 0 for none.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
    int none = 0;
    if (!g_stopSignal.compare_exchange_strong(none, signal)) {
        ::_exit(kExitSignalBase + signal);  // a second signal, of either kind
    }
    if (g_stopRequest != nullptr) {
        g_stopRequest->store(true);
    }
}

// SIGTERM and SIGINT ask the run to stop after its current message; a second signal of
// either kind ends the process at once with 128 + its number.
class StopSignals {
  public:
    explicit StopSignals(CAppState& state) {
        g_stopSignal = 0;
        g_stopRequest = &state.stopRequest;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, &oldTerm_);
        sigaction(SIGINT, &sa, &oldInt_);
    }
    ~StopSignals() {
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
};

}  // namespace

int RunUnattendedStart(CAppState& state, const StartSwitches& switches) {
    state.unattended = true;
    HeadlessMessageBoxes headless(state);
    if (const auto code = RefuseDamagedSettings(state, headless)) {
        return *code;
    }
    std::string folderNote;
    const auto folder = LockFolder::Open(txt::ToUtf8(MakeSettingsFolder()), &folderNote);
    if (!folder) {
        std::fputs(("zarvindo: " + folderNote + "\n").c_str(), stderr);
        // Nothing runs; the reason goes to the log too where the log can be written.
        if (!LoadSettings(state)) {
            WriteLog(state, txt::FromUtf8(folderNote));
        }
        return kExitNoLockFolder;
    }
    const auto appLock = InstanceLock::TryAcquire(*folder, kApplicationLock);
    if (!appLock) {
        if (!switches.noTray) {
            SendShowUiRequest(*folder);
        }
        std::fputs("zarvindo: another run or the main window is active; nothing was run.\n",
                   stderr);
        if (!LoadSettings(state)) {
            WriteLog(state,
                     u"Another run or the main window is active; this start ends "
                     u"without running.");
        }
        return kExitInstanceActive;
    }
    // Held for the life of the process; a failure here changes nothing. A window start that
    // is testing the lock at this moment lets go of it at once.
    const auto commandLineLock =
        InstanceLock::AcquireWithin(*folder, kCommandLineLock, kCommandLineLockWait);

    if (const auto exitCode = LoadSettings(state)) {
        return *exitCode;
    }

    const int id = switches.connectionId;
    if (id == -1) {
        WriteLog(state, txt::Format(u"%s Plovex Zarvindo %d.%d.%d /silent", UiText(1400),
                                    kVersionMajor, kVersionMinor, kVersionBuild));
    } else {
        WriteLog(state, txt::Format(u"%s Plovex Zarvindo %d.%d.%d /silent /conid=%d", UiText(1400),
                                    kVersionMajor, kVersionMinor, kVersionBuild, id));
    }

    int stopSignal = 0;
    {
        const StopSignals signals(state);
        StartRun(id, state);
        // A signal that came while the run was being accepted, which clears the request.
        if (g_stopSignal != 0) {
            state.stopRequest = true;
        }
        if (state.runWorker.joinable()) {
            state.runWorker.join();
        }
        stopSignal = g_stopSignal;
    }

    // A run stopped by a signal ends without the pause: whoever sent it waits for the end.
    if (switches.pause && stopSignal == 0) {
        WriteLog(state, u"Sleep 10 sec");
        std::this_thread::sleep_for(kPause);
    }
    WriteLog(state, UiText(1432));
    if (stopSignal != 0) {
        return kExitSignalBase + stopSignal;
    }
    return state.runFailures > 0 || state.runUnwritten > 0 ? kExitConnectionFailed : 0;
}

int RunWindowStart(CAppState& state, const StartSwitches& switches, MessageBoxPort& boxes,
                   const WindowMain& window) {
    state.hiddenStart = switches.hiddenStart;
    if (const auto code = RefuseDamagedSettings(state, boxes)) {
        return *code;
    }
    std::string folderNote;
    const auto folder = LockFolder::Open(txt::ToUtf8(MakeSettingsFolder()), &folderNote);
    if (!folder) {
        // Without a lock folder no start can tell whether another one is active.
        std::fputs(("zarvindo: " + folderNote + "\n").c_str(), stderr);
        if (!switches.hiddenStart) {
            boxes.Show(txt::FromUtf8(folderNote), u"Plovex Zarvindo", MsgIcon::Error,
                       MsgButtons::Ok);
        }
        return kExitNoLockFolder;
    }
    const bool commandLineFree = InstanceLock::TryAcquire(*folder, kCommandLineLock).has_value();
    if (!commandLineFree) {
        if (!switches.hiddenStart) {
            boxes.Show(
                u"The program is currently running in command line mode.\nPlease wait "
                u"till the current operation was completed.",
                u"Plovex Zarvindo", MsgIcon::Information, MsgButtons::Ok);
        }
        return 0;
    }
    const auto appLock = InstanceLock::TryAcquire(*folder, kApplicationLock);
    if (!appLock) {
        SendShowUiRequest(*folder);
        return 0;
    }
    return window(state, switches);
}
