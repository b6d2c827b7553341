// The program's entry: reads the command line and starts an unattended run or the window.
#include <cstdio>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "core/desktop/start_switches.h"
#include "core/settings/system_folders.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "platform/text/utf.h"

namespace {

constexpr int kExitNoWindow = 2;

// Stands in for the main window until the program is built with its user interface.
int NoWindow(CAppState& /*state*/, const StartSwitches& /*switches*/) {
    std::fputs(
        "zarvindo: this build has no main window; start it with /silent for an "
        "unattended run (/conid=<id> for one connection).\n",
        stderr);
    return kExitNoWindow;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) {
        args.push_back(txt::FromUtf8(argv[i]));
    }
    const std::u16string program =
        RunningProgramPath().value_or(argc > 0 ? txt::FromUtf8(argv[0]) : u"");
    const StartSwitches switches = ParseStartSwitches(program, args);

    CAppState& state = AppState();
    if (switches.unattended) {
        return RunUnattendedStart(state, switches);
    }
    HeadlessMessageBoxes boxes(state);
    return RunWindowStart(state, switches, boxes, NoWindow);
}
