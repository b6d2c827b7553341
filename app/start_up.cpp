#include "app/start_up.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/desktop/data_folder_policy.h"
#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "core/settings/mode_notes.h"
#include "core/settings/settings_loader.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "mail/run_controller.h"
#include "platform/sqlite/driver_guard.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"

namespace {

constexpr int kVersionMajor = 6;
constexpr int kVersionMinor = 4;
constexpr int kVersionBuild = 0;
constexpr auto kPause = std::chrono::seconds(10);
constexpr auto kCommandLineLockWait = std::chrono::milliseconds(2000);

std::atomic<bool>* g_stopRequest = nullptr;
const mailkit::StopWake* g_stopWake = nullptr;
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
    if (g_stopWake != nullptr) {
        g_stopWake->Set();  // one write(): the run's waits end at once
    }
}

// SIGTERM and SIGINT ask the run to stop after its current message; a second signal of
// either kind ends the process at once with 128 + its number.
class StopSignals {
  public:
    explicit StopSignals(CAppState& state) {
        g_stopSignal = 0;
        g_stopRequest = &state.stopRequest;
        g_stopWake = &state.stopWake;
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

// Writes a start's reason for ending to the log. The settings are loaded only to find the
// log; the data folder is not looked at.
void LogEnding(CAppState& state, std::u16string_view line) {
    SettingsHost foldersOnly;
    foldersOnly.foldersOnly = true;
    if (!LoadSettings(state, foldersOnly)) {
        WriteLog(state, std::u16string(line));
    }
}

// A start that has no lock it may trust: says why, on standard error and, where the log
// can be written, in the log; nothing runs.
int EndWithoutLocks(CAppState& state, const std::string& note) {
    std::fputs(("zarvindo: " + note + "\n").c_str(), stderr);
    LogEnding(state, txt::FromUtf8(note));
    return kExitNoLockFolder;
}

// Another run or a window of this configuration is active: nothing runs.
int EndAsInstanceActive(CAppState& state) {
    std::fputs(InstanceActiveError().c_str(), stderr);
    LogEnding(state, InstanceActiveLog());
    return kExitInstanceActive;
}

// What became of the modes of the lock folder and of the instance locks in it, said once
// the log folder is known.
void NoteLockModes(CAppState& state, const LockFolder& folder,
                   std::initializer_list<std::pair<std::string_view, fdio::OwnMode>> lockFiles) {
    for (const auto& [path, mode] : folder.modes()) {
        NoteOwnMode(state, txt::FromUtf8(path.string()), txt::FromUtf8(path.string()), mode);
    }
    const std::u16string own = txt::FromUtf8(folder.path().string());
    for (const auto& [name, mode] : lockFiles) {
        NoteOwnMode(state, txt::FromUtf8((folder.path() / name).string()), own, mode);
    }
}

}  // namespace

std::optional<int> RefuseOtherProgramName(std::u16string_view programPath) {
    if (ProgramFolderOf(programPath)) {
        return std::nullopt;
    }
    std::fputs(("zarvindo: the program file " + txt::ToUtf8(programPath) +
                " is not named zarvindo; nothing was started.\n")
                   .c_str(),
               stderr);
    return kExitBadProgramPath;
}

int RunUnattendedStart(CAppState& state, const StartSwitches& switches) {
    state.unattended = true;
    HeadlessMessageBoxes headless(state);
    if (const auto code = RefuseDamagedSettings(state, headless)) {
        return *code;
    }
    // What the locks say, they say in the configured language.
    LoadConfiguredLanguage(state);
    std::string folderNote;
    const auto folder = LockFolder::Open(txt::ToUtf8(MakeSettingsFolder()), &folderNote);
    if (!folder) {
        return EndWithoutLocks(state, folderNote);
    }
    std::string lockNote;
    const auto appLock = InstanceLock::TryAcquire(*folder, kApplicationLock, &lockNote);
    if (!appLock && !lockNote.empty()) {
        return EndWithoutLocks(state, lockNote);
    }
    if (!appLock) {
        if (!switches.noTray) {
            SendShowUiRequest(*folder);
        }
        return EndAsInstanceActive(state);
    }
    // Held for the life of the process. A window start that is testing the lock at this
    // moment lets go of it at once; a lock file that is not this user's own ends the start.
    const auto commandLineLock =
        InstanceLock::AcquireWithin(*folder, kCommandLineLock, kCommandLineLockWait, &lockNote);
    if (!commandLineLock && !lockNote.empty()) {
        return EndWithoutLocks(state, lockNote);
    }

    NoteLockModes(
        state, *folder,
        {{kApplicationLock, appLock->mode()},
         {kCommandLineLock, commandLineLock ? commandLineLock->mode() : fdio::OwnMode::Kept}});

    if (const auto exitCode = LoadSettings(state)) {
        return *exitCode;
    }
    // Runs and windows of other configurations may share the data folder: held for the life
    // of the process.
    DataFolderHold data = HoldDataFolder(state, state.dataFolder, DataFolderUse::RunStart, nullptr);
    if (!data.go) {
        return data.exitCode.value_or(kExitNoLockFolder);
    }
    state.dataFolderLock = std::move(data.lock);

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
        const sqliteguard::StopScope stopStatements(state.stopRequest);
        StartRun(id, state);
        // A signal that came while the run was being accepted, which clears the request.
        if (g_stopSignal != 0) {
            state.stopRequest = true;
            state.stopWake.Set();
        }
        if (state.runWorker.joinable()) {
            state.runWorker.join();
        }
        // A run stopped by a signal ends without the pause: whoever sent it waits for the
        // end. A signal during the pause ends it at once.
        if (switches.pause && g_stopSignal == 0) {
            WriteLog(state, u"Sleep 10 sec");
            state.stopWake.SleepFor(kPause);
        }
        stopSignal = g_stopSignal;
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
    LoadConfiguredLanguage(state);
    std::string folderNote;
    const auto folder = LockFolder::Open(txt::ToUtf8(MakeSettingsFolder()), &folderNote);
    // Without a lock folder, or with a lock file that is not this user's own, no start can
    // tell whether another one is active.
    const auto endWithoutLocks = [&](const std::string& note) {
        std::fputs(("zarvindo: " + note + "\n").c_str(), stderr);
        if (!switches.hiddenStart) {
            boxes.Show(txt::FromUtf8(note), u"Plovex Zarvindo", MsgIcon::Error, MsgButtons::Ok);
        }
        return kExitNoLockFolder;
    };
    if (!folder) {
        return endWithoutLocks(folderNote);
    }
    std::string note;
    // Only tested: the window does not hold it.
    fdio::OwnMode commandLineMode = fdio::OwnMode::Kept;
    bool commandLineFree = false;
    if (const auto commandLine = InstanceLock::TryAcquire(*folder, kCommandLineLock, &note)) {
        commandLineFree = true;
        commandLineMode = commandLine->mode();
    }
    if (!commandLineFree && !note.empty()) {
        return endWithoutLocks(note);
    }
    if (!commandLineFree) {
        if (!switches.hiddenStart) {
            boxes.Show(std::u16string(kCommandLineModeText), u"Plovex Zarvindo",
                       MsgIcon::Information, MsgButtons::Ok);
        }
        return 0;
    }
    const auto appLock = InstanceLock::TryAcquire(*folder, kApplicationLock, &note);
    if (!appLock && !note.empty()) {
        return endWithoutLocks(note);
    }
    if (!appLock) {
        SendShowUiRequest(*folder);
        return 0;
    }
    NoteLockModes(state, *folder,
                  {{kCommandLineLock, commandLineMode}, {kApplicationLock, appLock->mode()}});
    return window(state, switches);
}
