// Starting the program at logon: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/zarvindo.desktop that runs `"<program>" /auto`.
#pragma once

#include <string>

#include "core/state/app_state.h"

// The entry's full path.
std::u16string AutostartFile();

// The Exec value for the program file, quoted by the Desktop Entry rules; empty when the
// path cannot be written in one (a control character).
std::u16string AutostartExec(std::u16string_view programFile);

// On: writes the entry for the program in the state's program folder; off: removes it.
// Failures are ignored.
void SetAutostart(const CAppState& state, bool on);

// True when the entry exists, can be read and is not hidden.
bool IsAutostart();
