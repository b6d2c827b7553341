// Start-up's settings loader: the program, settings and data folders, config.ini, the
// language file, the configuration database, the version check and the UI fonts.
#pragma once

#include <optional>
#include <string>

#include "core/settings/ui_fonts.h"
#include "core/settings/version_check.h"
#include "core/state/app_state.h"

class MessageBoxPort;

// Environment variables that move the settings folder (config.ini) and the default data
// folder, for tests and for instances side by side.
inline constexpr const char* kConfigDirVariable = "ZARVINDO_CONFIG_DIR";
inline constexpr const char* kDataDirVariable = "ZARVINDO_DATA_DIR";

// config.ini [CONFIG] key of the passphrase of the enciphered texts; empty or missing = the
// built-in passphrase.
inline constexpr std::u16string_view kPassphraseKey = u"CRYPTPASSPHRASE";

// Exit codes of a start that cannot go on.
inline constexpr int kExitBadProgramPath = 255;
inline constexpr int kExitNoLanguageFile = 1;
inline constexpr int kExitNoDriver = 255;
// The configuration database is damaged (any start), or cannot be made, opened or reached
// (an unattended start, which could run nothing).
inline constexpr int kExitConfigDatabase = 6;
// config.ini cannot be read as settings.
inline constexpr int kExitDamagedSettings = 7;
// A connection could not run to its end, or a message of the run could not be stored or
// written; also an unattended start that found the configuration database locked by
// another program beyond CONFIGLOCKWAIT, which could run nothing.
inline constexpr int kExitConnectionFailed = 5;

// What the loader takes from the process and the window; every member has a default.
struct SettingsHost {
    // The program file; empty = /proc/self/exe. Its file name must be "zarvindo".
    std::u16string programPath;
    // The window's message boxes; null, or an unattended start, = headless.
    MessageBoxPort* boxes = nullptr;
    // Installed font families; empty = fontconfig.
    FontCheck fontInstalled;
    // Opens the update address; empty = OpenUrl.
    UrlOpener openUrl;
    // Only the settings, the language file and the folders, for a start that ends and only
    // logs why: the configuration database is neither set up nor looked at.
    bool foldersOnly = false;
};

// The program folder ("/" at the end) of a program file named "zarvindo" (any case); nothing
// for another name. A " (deleted)" mark of a replaced program file is ignored.
std::optional<std::u16string> ProgramFolderOf(std::u16string_view programPath);

// The settings file config.ini; makes no folder (MakeSettingsFolder does).
std::u16string SettingsFilePath();

// Why the settings file cannot be taken as settings: it is not a regular file (a FIFO, a
// device; a folder cannot be read), it cannot be read, or it is not blank
// and has no [CONFIG] section (unless all it holds is the window placement, which a window
// start writes on its own). Nothing when it can be taken, or is missing.
std::optional<std::u16string> SettingsFileDamage(const std::u16string& file);

// For a damaged settings file: says so (a box; standard error when headless) and returns
// kExitDamagedSettings, having made and changed nothing. Every start calls it once, before
// it makes any folder, since the data folder of a damaged file is not known; a file found
// sound is marked in the state, and LoadSettings checks only a file not marked.
std::optional<int> RefuseDamagedSettings(CAppState& state, MessageBoxPort& boxes);

// Makes the folder of config.ini where missing (as LoadSettings does) and returns it, "/"
// at the end. For what must be placed before the settings are loaded.
std::u16string MakeSettingsFolder();

// The log, message copy and attachment folders of the state's data folder, each with its
// sub-folder for this computer; creates them (failures are ignored).
void DeriveDataFolders(CAppState& state);

// Loads the UI texts of the language config.ini names, for what a start says before it
// loads the settings (the instance locks); the settings file must have been found sound
// (RefuseDamagedSettings). False, with nothing said, when the language file cannot be
// read: LoadSettings says that.
bool LoadConfiguredLanguage(CAppState& state);

// Fills the state. Returns the exit code when the process must end (bad program path,
// damaged settings file, language file missing or damaged, no database driver, damaged
// configuration database), nothing when start-up goes on. Texts a readable language file
// lacks are the built-in English ones (the log says how many).
[[nodiscard]] std::optional<int> LoadSettings(CAppState& state, const SettingsHost& host = {});
