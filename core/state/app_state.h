// The one process-wide state object: folders and settings read at start, the window's
// controls that other parts write into, the run control shared by the UI thread and the
// run worker, the report filter and the configuration database connection.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config_database.h"
#include "core/desktop/data_folder_lock.h"
#include "core/state/target_session.h"
#include "platform/mailkit/stop_wake.h"
#include "platform/text/clock.h"

class BrowserView;
class LogList;
class RunControl;
class TrayIcon;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

// A font as the settings describe it; the UI turns it into a real font.
struct FontSpec {
    std::u16string face;  // empty = no font
    int pointSize = 0;
    bool bold = false;
    bool fixedPitch = false;
};

// The numbers of the online version file; all five known or all five -1.
struct VersionInfo {
    int v = -1;
    int m = -1;
    int b = -1;
    int r = -1;
    int y = -1;
    bool known() const { return v != -1; }
};

class CAppState {
  public:
    static constexpr int kLayoutRectCount = 15;

    CAppState();
    ~CAppState();
    CAppState(const CAppState&) = delete;
    CAppState& operator=(const CAppState&) = delete;

    // Folders (each ends with "/" once the settings are loaded).
    std::u16string programFolder;
    std::u16string defaultDataFolder;
    std::u16string settingsFile;
    // The start has found config.ini readable as settings (RefuseDamagedSettings).
    bool settingsFileChecked = false;
    std::u16string languageFileName;
    std::u16string dataFolder;
    std::u16string logFolder;
    std::u16string emlFolder;
    std::u16string attachmentFolder;
    std::u16string attachmentBaseFolder;
    // Held by a run and by the window for the data folder in use; none before the settings
    // are loaded (and in a window whose data folder could not be reached or whose lock file
    // could not be used, until its first run takes it).
    std::optional<DataFolderLock> dataFolderLock;
    // What became of the modes of the program's own files and folders, kept until the log
    // folder is known, and the folders already said to keep no modes (core/settings/
    // mode_notes.h).
    struct ModeNote {
        std::u16string entry;
        std::u16string folder;
        bool narrowed = false;  // otherwise: the file system keeps no modes
    };
    std::vector<ModeNote> modeNotes;
    std::vector<std::u16string> foldersWithoutModes;

    // Settings.
    bool anonymizeEmail = false;
    bool anonymizeSubject = false;
    bool autoRepairOdbc = false;  // kept for the settings file; no effect here
    bool force2010Odbc = false;   // kept for the settings file; no effect here
    bool autoUpdate = false;
    VersionInfo version;
    // Longest wait for a target that another writer has locked (TARGETLOCKWAIT, seconds);
    // in a run, one wait for the whole session of a connection.
    int targetLockWaitSec = 30;
    // Longest wait for the configuration database while another program has it locked
    // (CONFIGLOCKWAIT, seconds).
    int configLockWaitSec = 30;
    // Login time-out of every target connection and time-out of each of its statements
    // (TARGETCONNECTSECONDS).
    int targetConnectSec = 30;

    // Main window layout.
    std::array<Rect, kLayoutRectCount> layoutRects{};
    Rect windowRect{};
    int minWindowWidth = 1000;
    int minWindowHeight = 570;
    int narrowLayoutWidth = 0;

    std::atomic<BrowserView*> browser{nullptr};
    std::atomic<LogList*> logList{nullptr};
    std::atomic<bool> unattended{false};
    std::atomic<TrayIcon*> trayIcon{nullptr};
    std::atomic<bool> hiddenStart{false};
    int germanUi = 0;
    bool trayNotification = false;
    std::atomic<int> runCounter{0};
    // Connections of the current run that could not run to their end (0 at its start).
    std::atomic<int> runFailures{0};
    // Set when a statement on the configuration database gave up waiting for another
    // program's lock; cleared as each connection of a run starts. While it is set, the run's
    // history operations fail at once, and the retrieval that notices ends its session.
    std::atomic<bool> configLocked{false};
    // Set when the window found the configuration database held by another program (at its
    // start, or when a page read it); cleared once it is set up and open again. While it is
    // set, the database is tried again with a short wait only (see OpenConfigDatabase).
    std::atomic<bool> configHeld{false};
    // Set once a run has said that another program holds the configuration database;
    // cleared when a later run says that it is free again. Timed runs say it only then.
    std::atomic<bool> runsSawHeld{false};
    // Messages of the current run that could not be stored or whose row could not be written
    // (0 at its start).
    std::atomic<int> runUnwritten{0};
    // Set by the target writer when it gave up on a locked target or one that cannot be
    // reached; the retrieval that reads it ends its session.
    std::atomic<TargetStop> targetStop{TargetStop::None};
    // The run worker's view of the target of the connection it runs.
    TargetSession targetSession;
    bool showConnectionHelp = true;

    FontSpec dialogFont;
    FontSpec headingFont;
    FontSpec logListFont;
    FontSpec fieldFont;

    int currentConnection = 0;
    // Pages written into the main window so far: a page that background work opens is
    // dropped when another was written meanwhile.
    unsigned pagesWritten = 0;
    // Background work that ends with a page or the field editor (a connection's field list
    // read from its target) is running; one at a time.
    bool pageWorkRunning = false;

    // Run control.
    std::thread runWorker;
    std::vector<unsigned> runQueue;
    std::atomic<bool> runInProgress{false};
    std::atomic<bool> stopRequest{false};
    // Set with the stop request (by the window's Stop, its closing and the stop signals),
    // cleared with it: wakes the run's waits on mail servers and its pauses at once.
    mailkit::StopWake stopWake;
    std::atomic<RunControl*> runControl{nullptr};
    std::atomic<RunControl*> stopControl{nullptr};
    int timerMinutes = 0;
    std::atomic<txt::Time> timerReference;

    // Report filter.
    int reportConnection = -1;
    txt::Time reportFrom = 0;
    txt::Time reportTo = 0;

    bool usDateOrder = false;

    // Configuration database: the SQLite ODBC driver's name, the connect string and the
    // one shared connection (opened on first use, closed first by the destructor).
    std::u16string accessDriverName;
    std::u16string configConnectString;
    ConfigDatabase configDatabase;

    // The passphrase of the enciphered texts in the configuration database.
    std::u16string cryptPassphrase;

    std::vector<std::u16string> probeAnswers;
};

// The process's state object, created before the UI text table and destroyed after it.
CAppState& AppState();
