#include "core/settings/settings_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/config/config_file_owner.h"
#include "core/config/config_setup.h"
#include "core/config/enciphered_text.h"
#include "core/desktop/data_folder_lock.h"
#include "core/desktop/lock_folder.h"
#include "core/desktop/open_url.h"
#include "core/settings/mode_notes.h"
#include "core/settings/private_files.h"
#include "core/settings/system_folders.h"
#include "core/state/message_box.h"
#include "core/texts/built_in_texts.h"
#include "core/texts/language_file.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

constexpr std::u16string_view kConfig = u"CONFIG";
constexpr std::u16string_view kDeletedMark = u" (deleted)";
constexpr int kDefaultLockWaitSec = 30;
constexpr int kDefaultTargetConnectSec = 30;
// Waits longer than a day are taken as a day.
constexpr int kMaxWaitSec = 24 * 60 * 60;

std::u16string WithSlash(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'/') {
        folder += u'/';
    }
    return folder;
}

bool ReadOnOff(const std::u16string& file, std::u16string_view key, int def) {
    return ini::ReadInt(file, kConfig, key, def) == 1;
}

// A wait in seconds: a value below 1 gives the default.
int ReadWaitSeconds(const std::u16string& file, std::u16string_view key, int def) {
    const int seconds = ini::ReadInt(file, kConfig, key, def);
    return seconds > 0 ? std::min(seconds, kMaxWaitSec) : def;
}

std::u16string DefaultDataFolder() {
    const std::u16string overridden = EnvText(kDataDirVariable);
    if (!overridden.empty()) {
        const std::u16string folder = WithSlash(overridden);
        MakeFolderPath(folder);
        return folder;
    }
    const std::u16string documents = XdgDocumentsFolder();
    MakeFolderPath(documents, false);
    const std::u16string folder = documents + u"Plovex Zarvindo/";
    MakeFolder(folder);
    return folder;
}

// Makes the folder of config.ini and the folders above it where missing.
void MakeSettingsFolderPath() {
    const std::u16string overridden = EnvText(kConfigDirVariable);
    if (!overridden.empty()) {
        MakeFolderPath(WithSlash(overridden));
    } else {
        const std::u16string folder = XdgConfigHome();
        MakeFolderPath(folder, true);
        MakeFolder(folder + u"Plovex/");
        MakeFolder(folder + u"Plovex/Zarvindo/");
    }
}

std::u16string DataFolderOf(const std::u16string& settingsFile,
                            const std::u16string& defaultDataFolder) {
    const std::u16string data = txt::Trim(ini::ReadString(settingsFile, kConfig, u"DATA", u""));
    return data.empty() ? defaultDataFolder : WithSlash(data);
}

// "DE" gives day.month.year; empty or "DETECT" follows the UI language; any other text
// gives month/day/year.
bool UsDateOrder(const std::u16string& setting, bool germanUi) {
    if (setting == u"DE") {
        return false;
    }
    if (setting.empty() || setting == u"DETECT") {
        return !germanUi;
    }
    return true;
}

struct WriteRefused {
    std::u16string path;
    std::u16string why;
};

// The first of `paths` that this process cannot write (a read-only file system, no write
// access), and why; nothing when each can.
std::optional<WriteRefused> WriteRefusal(std::initializer_list<std::u16string> paths) {
    for (const auto& path : paths) {
        if (::faccessat(AT_FDCWD, txt::ToUtf8(path).c_str(), W_OK, AT_EACCESS) != 0 &&
            (errno == EROFS || errno == EACCES || errno == EPERM)) {
            return WriteRefused{path, txt::FromUtf8(std::strerror(errno))};
        }
    }
    return std::nullopt;
}

// Keeps the one box it is asked to show, to be shown later or not at all.
class KeptBox : public MessageBoxPort {
  public:
    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override {
        box_ = Box{text, caption, icon, buttons};
        return MsgAnswer::Ok;
    }
    void ShowOn(MessageBoxPort& boxes) const {
        if (box_) {
            boxes.Show(box_->text, box_->caption, box_->icon, box_->buttons);
        }
    }

  private:
    struct Box {
        std::u16string text;
        std::u16string caption;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::optional<Box> box_;
};

// Says a start's reason for going on without the configuration database, or for ending:
// on standard error and in the log for an unattended start, in a box for a window start.
void SayWithoutDatabase(CAppState& state, MessageBoxPort& boxes, const std::u16string& line) {
    if (state.unattended) {
        std::fprintf(stderr, "%s\n", txt::ToUtf8(line).c_str());
        WriteLog(state, line);
    } else {
        boxes.Show(line, UiText(70), MsgIcon::Error, MsgButtons::Ok);
    }
}

// The configuration database: driver, connect string, file and tables. Returns the exit
// code when no driver is installed, when the file is there but cannot be opened (damaged,
// not a database, a folder), and for an unattended start when no database can be had at
// all (the data folder cannot be reached or made, another program keeps the database
// locked). A window start without a database goes on, so that the settings page can choose
// another data folder.
std::optional<int> PrepareConfigDatabase(CAppState& state, MessageBoxPort& boxes) {
    state.accessDriverName = FindAccessDriver();
    if (state.accessDriverName.empty()) {
        boxes.Show(UiText(66), UiText(67), MsgIcon::Error, MsgButtons::Ok);
        WriteLog(state, UiText(1455));
        return kExitNoDriver;
    }
    // A data folder that a connect string cannot carry leaves the string empty, so the
    // database cannot be opened and EnsureConfigDatabase says so.
    state.configConnectString = MakeConfigConnectString(state.accessDriverName, state.dataFolder,
                                                        false, state.configLockWaitSec)
                                    .value_or(u"");
    const std::u16string file = state.dataFolder + std::u16string(kConfigDatabaseFileName);
    int lookError = 0;
    const ConfigFileKind before = InspectConfigDatabaseFile(file, &lookError);
    // Nothing there can be seen, so nothing is damaged; nothing is tried there either.
    if (before == ConfigFileKind::Unreachable) {
        SayWithoutDatabase(state, boxes,
                           UiText(1539) + u" " + state.dataFolder + u" (" +
                               txt::FromUtf8(std::strerror(lookError)) + u"). " +
                               UiText(state.unattended ? 1541 : 1542));
        return state.unattended ? std::optional<int>(kExitConfigDatabase) : std::nullopt;
    }
    // What another user could have placed at the database's place is refused as the data
    // folder's lock file is: a run ends 4, a window opens without it after a box.
    if (const auto refusal = ConfigFileRefusal(state.dataFolder)) {
        if (state.unattended) {
            std::fprintf(stderr, "zarvindo: %s\n", txt::ToUtf8(*refusal).c_str());
            WriteLog(state, *refusal);
            return kExitNoLockFolder;
        }
        WriteLog(state, *refusal);
        boxes.Show(*refusal + u" " + UiText(1542), UiText(70), MsgIcon::Error, MsgButtons::Ok);
        return std::nullopt;
    }
    bool locked = false;
    // Where the open fails because nothing can be written there, that is said in place of
    // the box of the failed open.
    KeptBox failure;
    if (EnsureConfigDatabase(state, failure, &locked)) {
        if (before == ConfigFileKind::Empty) {
            WriteLog(state, txt::Format(u"The configuration database %s was an empty file; it "
                                        u"was set up anew, without accounts or connections.",
                                        file));
        }
        return std::nullopt;
    }
    // Another program keeps it locked: an unattended start could run nothing; a window
    // opens without reading it again, and its pages try it again when they need it.
    if (locked) {
        state.configHeld = !state.unattended;
        SayWithoutDatabase(state, boxes,
                           UiText(1540) + u" " + file + u" (" +
                               txt::Format(u"%d s", state.configLockWaitSec) + u"). " +
                               UiText(state.unattended ? 1541 : 1543));
        return state.unattended ? std::optional<int>(kExitConnectionFailed) : std::nullopt;
    }
    // A read-only data folder or file: a window opens as for a folder it cannot reach, so
    // that another can be chosen; the file is left as it is.
    if (const auto unwritable = WriteRefusal({state.dataFolder, file})) {
        // Nothing is opened there (the driver would open it read-only, and every page's read
        // would fail with its own text): the pages stay empty, as for a folder that cannot be
        // reached, until another folder is chosen.
        state.configConnectString.clear();
        SayWithoutDatabase(state, boxes,
                           UiText(1566) + u" " + unwritable->path + u" (" + unwritable->why +
                               u"). " + UiText(state.unattended ? 1541 : 1542));
        return state.unattended ? std::optional<int>(kExitConfigDatabase) : std::nullopt;
    }
    failure.ShowOn(boxes);
    if (before == ConfigFileKind::Present) {
        const std::u16string line = txt::Format(
            u"The configuration database %s cannot be opened: it is damaged or not a database. "
            u"It was left as it is, and the start ends.",
            file);
        std::fprintf(stderr, "%s\n", txt::ToUtf8(line).c_str());
        WriteLog(state, line);
        return kExitConfigDatabase;
    }
    if (state.unattended) {
        return kExitConfigDatabase;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> ProgramFolderOf(std::u16string_view programPath) {
    std::u16string path(programPath);
    if (path.ends_with(kDeletedMark)) {
        path.resize(path.size() - kDeletedMark.size());
    }
    const std::size_t slash = path.rfind(u'/');
    if (slash == std::u16string::npos || txt::ToLower(path.substr(slash + 1)) != u"zarvindo") {
        return std::nullopt;
    }
    return path.substr(0, slash + 1);
}

std::u16string SettingsFilePath() {
    const std::u16string overridden = EnvText(kConfigDirVariable);
    if (!overridden.empty()) {
        return WithSlash(overridden) + u"config.ini";
    }
    return XdgConfigHome() + u"Plovex/Zarvindo/config.ini";
}

std::optional<std::u16string> SettingsFileDamage(const std::u16string& file) {
    // A FIFO or a device would be waited on or read without end.
    struct stat st {};
    if (::stat(txt::ToUtf8(file).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISDIR(st.st_mode)) {
        return u"it is not a regular file";
    }
    const auto outline = ini::ReadOutline(file);
    if (!outline) {
        return u"it cannot be read";
    }
    const auto named = [&](std::u16string_view name) {
        return std::any_of(outline->sections.begin(), outline->sections.end(),
                           [&](const std::u16string& s) { return txt::ToUpper(s) == name; });
    };
    if (named(kConfig)) {
        return std::nullopt;
    }
    // Blank, or only the window placement that a window start writes to a new file.
    const bool onlyWindow =
        std::all_of(outline->sections.begin(), outline->sections.end(),
                    [](const std::u16string& s) { return txt::ToUpper(s) == u"WINDOW"; });
    if (!outline->linesBeforeSections && onlyWindow) {
        return std::nullopt;
    }
    return u"it has no [CONFIG] section";
}

std::optional<int> RefuseDamagedSettings(CAppState& state, MessageBoxPort& boxes) {
    const std::u16string file = SettingsFilePath();
    const auto damage = SettingsFileDamage(file);
    if (!damage) {
        state.settingsFileChecked = true;
        return std::nullopt;
    }
    boxes.Show(txt::Format(u"The settings file %s cannot be read as settings: %s. It may be "
                           u"damaged.\nIt was left as it is, and nothing was started. Repair "
                           u"or remove it, then start again.",
                           file, *damage),
               u"Critical Error", MsgIcon::Error, MsgButtons::Ok);
    return kExitDamagedSettings;
}

std::u16string MakeSettingsFolder() {
    MakeSettingsFolderPath();
    const std::u16string file = SettingsFilePath();
    return file.substr(0, file.rfind(u'/') + 1);
}

void DeriveDataFolders(CAppState& state) {
    const std::u16string computer = ComputerName();
    state.logFolder = state.dataFolder + u"logs/";
    MakeFolder(state.logFolder);
    state.logFolder += computer + u"/";
    MakeFolder(state.logFolder);

    state.emlFolder = state.dataFolder + u"eml/";
    MakeFolder(state.emlFolder);
    MakeFolder(state.emlFolder + computer + u"/");

    state.attachmentBaseFolder = state.dataFolder + u"att/";
    state.attachmentFolder = state.attachmentBaseFolder;
    MakeFolder(state.attachmentFolder);
    state.attachmentFolder += computer + u"/";
    MakeFolder(state.attachmentFolder);
}

namespace {

// The language file config.ini names, and whether the UI is German.
std::u16string ConfiguredLanguageFile(CAppState& state, const std::u16string& settingsFile) {
    state.languageFileName = txt::ToLower(
        txt::Trim(ini::ReadString(settingsFile, kConfig, u"LANGFILE", u"english.lang")));
    state.germanUi = txt::Contains(state.languageFileName, u"deutsch.lang") ? 1 : 0;
    return state.programFolder + u"res/" + state.languageFileName;
}

}  // namespace

bool LoadConfiguredLanguage(CAppState& state) {
    const auto programFolder = ProgramFolderOf(RunningProgramPath().value_or(u""));
    if (!programFolder || !state.settingsFileChecked) {
        return false;
    }
    state.programFolder = *programFolder;
    return LoadLanguageFile(ConfiguredLanguageFile(state, SettingsFilePath()));
}

std::optional<int> LoadSettings(CAppState& state, const SettingsHost& host) {
    HeadlessMessageBoxes headless(state);
    MessageBoxPort& boxes = (state.unattended || host.boxes == nullptr) ? headless : *host.boxes;

    std::u16string programPath = host.programPath;
    if (programPath.empty()) {
        programPath = RunningProgramPath().value_or(u"");
    }
    const auto programFolder = ProgramFolderOf(programPath);
    if (!programFolder) {
        return kExitBadProgramPath;
    }
    state.programFolder = *programFolder;

    // A start has checked before it made any folder; the check is not repeated.
    if (!state.settingsFileChecked) {
        if (const auto code = RefuseDamagedSettings(state, boxes)) {
            return code;
        }
    }

    state.defaultDataFolder = DefaultDataFolder();
    MakeSettingsFolderPath();
    state.settingsFile = SettingsFilePath();
    const std::u16string& file = state.settingsFile;

    const std::u16string languageFile = ConfiguredLanguageFile(state, file);
    state.usDateOrder = UsDateOrder(
        txt::Trim(ini::ReadString(file, kConfig, u"DATEFORMAT", u"DETECT")), state.germanUi != 0);
    state.trayNotification = ReadOnOff(file, u"TRAYNOTIFICATION", 1);
    state.showConnectionHelp = ReadOnOff(file, u"SHOWCONHELP", 1);

    if (!LoadLanguageFile(languageFile)) {
        boxes.Show(u"Language file not found or damaged.\nPlease re-install the software.",
                   u"Critical Error", MsgIcon::Error, MsgButtons::Ok);
        return kExitNoLanguageFile;
    }
    // Said once the log folder is known.
    const int missingTexts = FillMissingTexts(UiTexts());

    state.autoUpdate = ReadOnOff(file, u"AUTOUPDATE", 1);
    state.timerMinutes = ini::ReadInt(file, kConfig, u"TIMER", 0);

    state.dataFolder = DataFolderOf(file, state.defaultDataFolder);

    DeriveDataFolders(state);
    SayKeptModeNotes(state);
    if (missingTexts > 0) {
        WriteLog(state, txt::Format(u"The language file %s lacks %d texts; the built-in English "
                                    u"texts are used for them.",
                                    languageFile, missingTexts));
    }

    state.anonymizeEmail = ReadOnOff(file, u"ANONYMIZEEMAIL", 0);
    state.anonymizeSubject = ReadOnOff(file, u"ANONYMIZESUBJECT", 0);
    state.autoRepairOdbc = ReadOnOff(file, u"AUTOREPAIRODBC", 1);
    state.force2010Odbc = ReadOnOff(file, u"FORCE2010ODBC", 0);
    state.targetLockWaitSec = ReadWaitSeconds(file, u"TARGETLOCKWAIT", kDefaultLockWaitSec);
    state.targetConnectSec =
        ReadWaitSeconds(file, u"TARGETCONNECTSECONDS", kDefaultTargetConnectSec);
    state.configLockWaitSec = ReadWaitSeconds(file, u"CONFIGLOCKWAIT", kConfigLockWaitSec);
    const std::u16string passphrase = ini::ReadString(file, kConfig, kPassphraseKey, u"");
    state.cryptPassphrase = passphrase.empty() ? std::u16string(kBuiltInPassphrase) : passphrase;

    if (host.foldersOnly) {
        return std::nullopt;
    }
    if (const auto code = PrepareConfigDatabase(state, boxes)) {
        return code;
    }

    // Everything of ours in the settings and data folders is for the owner only.
    const std::u16string settingsFolder =
        state.settingsFile.substr(0, state.settingsFile.rfind(u'/') + 1);
    std::vector<std::u16string> ownData = {state.dataFolder + u"logs/", state.emlFolder,
                                           state.attachmentBaseFolder};
    for (const char16_t* suffix : {u"", u"-wal", u"-shm", u"-journal"}) {
        ownData.push_back(state.dataFolder + std::u16string(kConfigDatabaseFileName) + suffix);
    }
    if (state.dataFolder == state.defaultDataFolder) {
        ownData.push_back(state.dataFolder);
    }
    // The locks are checked and narrowed by their own opening.
    const std::vector<std::u16string> locks = {
        settingsFolder + u"locks",
        state.dataFolder + txt::FromUtf8(std::string(kDataFolderLockFile))};
    int tightened = 0;
    for (const auto& [folder, own] :
         {std::pair{settingsFolder, std::vector<std::u16string>{settingsFolder}},
          std::pair{state.dataFolder, ownData}}) {
        const PrivateFilesTightened counts = TightenPrivateFiles(own, locks);
        tightened += counts.narrowed;
        if (counts.wide > 0) {
            NoteOwnMode(state, folder, folder, fdio::OwnMode::Wide);
        }
    }
    if (tightened > 0) {
        WriteLog(state, txt::Format(u"Access to %d files and folders of the program was limited "
                                    u"to their owner.",
                                    tightened));
    }

    FetchVersionInfo(state.version, kProductCode, ReadVersionCheckSettings(file));
    if (state.autoUpdate && !state.unattended) {
        OfferUpdate(state, boxes,
                    host.openUrl ? host.openUrl
                                 : UrlOpener([](std::u16string_view url) { return OpenUrl(url); }));
    }

    if (!state.unattended) {
        SetUiFonts(state, ChooseUiFonts(host.fontInstalled ? host.fontInstalled
                                                           : FontCheck(FontInstalled)));
    }
    return std::nullopt;
}
