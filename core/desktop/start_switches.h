// What the command line asks for: the switches are searched as substrings of the
// lower-cased arguments after the program path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct StartSwitches {
    bool unattended = false;   // "/silent" and the program file is named zarvindo
    int connectionId = -1;     // "/conid=<n>" of an unattended start; -1 = all enabled
    bool pause = false;        // "/sleep" (after "/conid=" when that is given)
    bool noTray = false;       // "/notray"
    bool hiddenStart = false;  // "/auto" of a window start
};

// `programFile` is the program's own path (its file name must contain "zarvindo" for
// "/silent" and "/auto" to count); `args` are the arguments after it.
StartSwitches ParseStartSwitches(std::u16string_view programFile,
                                 const std::vector<std::u16string>& args);
