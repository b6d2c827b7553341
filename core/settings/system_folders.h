// Where the program, the user's settings and documents and this computer are found.
// Folders are returned as program text ending with "/".
#pragma once

#include <optional>
#include <string>

// $HOME, else the home folder of the user's account entry.
std::u16string HomeFolder();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::u16string XdgConfigHome();

// The documents folder as xdg-user-dir DOCUMENTS names it: XDG_DOCUMENTS_DIR of
// user-dirs.dirs in the configuration folder ("$HOME/..." or an absolute path; the last
// assignment wins), else ~/Documents.
std::u16string XdgDocumentsFolder();

// The host name up to its first dot, trimmed and upper-cased; "/" becomes "_" so that the
// name is one folder level. "LOCALHOST" when the host has no name.
std::u16string ComputerName();

// The running program's file (/proc/self/exe); nothing when it cannot be read.
std::optional<std::u16string> RunningProgramPath();

// The value of an environment variable as program text; empty when unset.
std::u16string EnvText(const char* name);

// Creates one folder level, for its owner only (mode 0700); failures are ignored.
void MakeFolder(const std::u16string& folder);
// Creates a folder and any missing parents (mode 0700 with `userOnly`, else 0777 less the
// umask, for folders that are not the program's own); failures are ignored.
void MakeFolderPath(const std::u16string& folder, bool userOnly = true);
