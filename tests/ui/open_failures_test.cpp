// Opening what the user asks for is never a silent failure: with xdg-open missing or
// failing, the window's Help, today's log, the log folder and a dialog's help button each
// show a box naming the address or file and write a log line; an open that works shows
// nothing.
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "core/texts/ui_text.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/ui/window_fixture.h"
#include "ui/dialogs/timer/setup_timer_dialog.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

// Adds two helpers to the window fixture: fake xdg-open scripts reached through PATH, and a lookup
// in the log file.
class OpenFailures : public WindowTest {
  protected:
    // A PATH whose xdg-open runs the shell commands `body`.
    std::string XdgOpen(const std::string& name, const std::string& body) {
        // Each name gets its own folder under dir_/bin, so several scripts can exist side by side;
        // reusing a name rewrites that script.
        const fs::path folder = dir_.path() / "bin" / name;
        fs::create_directories(folder);
        fixtures::WriteFileBytes(folder / "xdg-open", "#!/bin/sh\n" + body + "\n");
        // owner_all makes the script executable, which PATH lookup needs.
        fs::permissions(folder / "xdg-open", fs::perms::owner_all);
        // The script's folder comes first, followed by /usr/bin and /bin so the script's shell
        // commands still resolve.
        return folder.string() + ":/usr/bin:/bin";
    }

    // True only when some log line equals `line` exactly.
    bool Logged(const std::u16string& line) const {
        const auto lines = LogFile();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(OpenFailures, AFailedOpenIsShownAndLogged) {
    Start();
    const std::u16string today =
        state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt";
    // link(command) builds an opener that dispatches the window's link whose last path part is
    // that command.
    const auto link = [this](const char16_t* command) {
        return [this, command] {
            DispatchLink(window_->links(), u"http://zarvindo.invalid/" + std::u16string(command));
        };
    };
    // Opens the timer setup dialog, clicks the button labelled UiText(745) and waits for a box
    // here, because the dialog ends with this lambda's scope.
    const auto timerHelp = [this] {
        SetupTimer dialog(state_, boxes_, window_.get());
        const auto buttons = dialog.findChildren<QPushButton*>();
        const auto help = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) {
            return b->text().toStdU16String() == UiText(745);
        });
        ASSERT_NE(help, buttons.end());
        (*help)->click();
        ASSERT_TRUE(ServeUntil([this] { return !boxes_.shown.empty(); }));
    };
    struct Case {
        const char* name;
        std::string path;  // PATH: which xdg-open, if any
        std::function<void()> open;
        std::u16string target;
        std::u16string reason;
    } cases[] = {
        {"Help without xdg-open", (dir_.path() / "nothing").string(),
         [this] { window_->OnHelpButton(); }, UiText(29),
         UiText(1573) + u" (No such file or directory)"},
        {"today's log, xdg-open fails", XdgOpen("missing", "exit 2"), link(u"openlog"), today,
         UiText(1574) + u" 2"},
        {"the log folder, xdg-open fails", XdgOpen("fails", "exit 4"), link(u"browselog"),
         state_.logFolder, UiText(1574) + u" 4"},
        {"a dialog's help, xdg-open fails", XdgOpen("fails", "exit 4"), timerHelp, UiText(746),
         UiText(1574) + u" 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PATH is set for this case only and restored when the iteration ends.
        const fixtures::ScopedEnv path("PATH", c.path);
        boxes_.shown.clear();
        c.open();
        ASSERT_TRUE(ServeUntil([this] { return !boxes_.shown.empty(); }));
        // One more Serve after the first box lets a second box appear, so the size check can catch
        // it.
        Serve();
        ASSERT_EQ(boxes_.shown.size(), 1u);
        // The box shows UiText(1570), the target on its own line, a blank line, then the reason.
        EXPECT_EQ(boxes_.shown[0].text, UiText(1570) + u"\n" + c.target + u"\n\n" + c.reason);
        EXPECT_TRUE(Logged(UiText(1571) + u" " + c.target + u" - " + c.reason))
            << txt::ToUtf8(c.target);
    }

    // An open that works says nothing.
    boxes_.shown.clear();
    // The working script writes its first argument to "opened", recording what was asked to open.
    const fs::path opened = dir_.path() / "opened";
    const fixtures::ScopedEnv path(
        "PATH", XdgOpen("works", "printf '%s' \"$1\" > '" + opened.string() + "'"));
    window_->OnHelpButton();
    ASSERT_TRUE(ServeUntil([&] { return fs::exists(opened) && fs::file_size(opened) > 0; }));
    // Serving for one more second gives a late box time to appear before the empty check.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ServeUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_TRUE(boxes_.shown.empty());
    // The argument passed equals UiText(29), the same target the failing Help case names.
    EXPECT_EQ(txt::FromUtf8(fixtures::ReadFileBytes(opened)), UiText(29));
}

}  // namespace
}  // namespace uitest
