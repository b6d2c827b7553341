// A window start as the program makes it (instance locks, settings, main window, event
// loop, end), driven from inside for the exit tests: it clicks the link of connection
// <id> on the connections page, whose field list is then read from its target in the
// background, and exits through the window's exit after <delay ms>. Just before the exit
// it prints "exit <CLOCK_MONOTONIC nanoseconds>" on standard output.
//
// zv_window_child <connection id> <delay ms>
#include <sys/stat.h>

#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/start_up.h"
#include "core/state/app_state.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "ui/dispatcher/link_dispatcher.h"
#include "ui/pages/page_template.h"
#include "ui/window/main_window.h"
#include "ui/window/window_start.h"

namespace {

long long MonotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
    ::umask(077);
    if (argc < 3) {
        std::fputs("usage: zv_window_child <connection id> <delay ms>\n", stderr);
        return 2;
    }
    const int id = std::stoi(argv[1]);
    const int delayMs = std::stoi(argv[2]);
    CAppState& state = AppState();
    UiApplication app(argc, argv);
    WindowStartBoxes boxes(app, state);
    SettingsHost host;
    host.programPath = txt::FromUtf8(ZV_BINARY_DIR "/zarvindo");
    const auto started = [id, delayMs](CZarvindoDlg& window) {
        DispatchLink(window.links(), txt::Format(u"%s?%d", LinkTo(u"editconnect"), id));
        QTimer::singleShot(delayMs, &window, [&window] {
            std::printf("exit %lld\n", MonotonicNs());
            std::fflush(stdout);
            window.OnExitApp();
        });
    };
    return RunWindowStart(state, StartSwitches{}, boxes, [&](CAppState& s, const StartSwitches&) {
        return RunMainWindow(app, s, boxes, host, started);
    });
}
