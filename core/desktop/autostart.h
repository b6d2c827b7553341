// Starting the program at logon: an XDG autostart entry in $XDG_CONFIG_HOME/autostart/
// that starts the configuration that wrote it. A start without ZARVINDO_CONFIG_DIR and
// ZARVINDO_DATA_DIR has "zarvindo.desktop" running `"<program>" /auto`; a start with
// either has an entry of its own, "zarvindo-<16 hex digits>.desktop" named after the two
// folders, running `env "ZARVINDO_CONFIG_DIR=<folder>" ... "<program>" /auto`: two
// configurations switch their own entries on and off.
#pragma once

#include <string>
#include <string_view>

#include "core/state/app_state.h"

// The folders a start was given in ZARVINDO_CONFIG_DIR and ZARVINDO_DATA_DIR, made absolute
// against the working folder; empty when unset or empty.
struct StartFolders {
    std::u16string config;
    std::u16string data;
    bool operator==(const StartFolders&) const = default;
};

// The folders of this process's environment.
StartFolders CurrentStartFolders();

// The full path of the entry of `folders`.
std::u16string AutostartFile(const StartFolders& folders);
// The same for this process's folders.
std::u16string AutostartFile();

// The Exec value that starts the program file with `folders`, each argument quoted by the
// Desktop Entry rules; empty when an argument cannot be written in one (a control
// character).
std::u16string AutostartExec(std::u16string_view programFile, const StartFolders& folders = {});

// On: writes the entry of this process's folders for the program in the state's program
// folder; off: removes that entry only. Failures are ignored.
void SetAutostart(const CAppState& state, bool on);

// True when the entry of this process's folders exists, can be read and is not hidden.
bool IsAutostart();
