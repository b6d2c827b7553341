#include "ui/window/window_start.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/desktop/lock_folder.h"
#include "core/desktop/show_ui_request.h"
#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "ui/resources/init_resources.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_message_boxes.h"

namespace {

constexpr auto kConfigStatementWait = std::chrono::milliseconds(3000);

}  // namespace

UiApplication::UiApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}

UiApplication::~UiApplication() = default;

QApplication& UiApplication::Get() {
    if (!app_) {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(false);
        InitUiResources();
    }
    return *app_;
}

WindowStartBoxes::WindowStartBoxes(UiApplication& app, CAppState& state)
    : app_(app), state_(state), boxes_(std::make_unique<QtMessageBoxes>()) {}

WindowStartBoxes::~WindowStartBoxes() = default;

void WindowStartBoxes::SetOwner(QWidget* owner) {
    boxes_->SetOwner(owner);
}

MsgAnswer WindowStartBoxes::Show(const std::u16string& text, const std::u16string& caption,
                                 MsgIcon icon, MsgButtons buttons) {
    app_.Get();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return HeadlessMessageBoxes(state_).Show(text, caption, icon, buttons);
    }
    return boxes_->Show(text, caption, icon, buttons);
}

int RunMainWindow(UiApplication& app, CAppState& state, WindowStartBoxes& boxes,
                  const SettingsHost& host, const std::function<void(CZarvindoDlg&)>& started) {
    QApplication& qt = app.Get();
    CZarvindoDlg window(state, boxes, host);
    boxes.SetOwner(&window);
    // Called while the application lock is held: a socket left by an ended instance goes.
    if (const auto folder = LockFolder::Open(txt::ToUtf8(MakeSettingsFolder()))) {
        if (auto listener = ShowUiListener::Open(*folder)) {
            window.Listen(std::move(*listener));
        }
    }
    if (const auto code = window.Init()) {
        return *code;
    }
    QObject::connect(&window, &CZarvindoDlg::finished, &qt, &QApplication::quit);
    if (started) {
        started(window);
    }
    QApplication::exec();
    boxes.SetOwner(nullptr);
    // A field list still being read from a target that does not answer would keep the
    // process, and with it the instance lock, for as long as the target takes.
    if (const std::size_t left = window.backgroundWork().Running(); left > 0) {
        EndWithWorkLeft(state, left);
    }
    return 0;
}

void EndWithWorkLeft(CAppState& state, std::size_t left) {
    WriteLog(state, txt::Format(u"%s %d", UiText(1586), static_cast<int>(left)), true);
    // The work writes only through the configuration database: a statement of it that is
    // under way may finish (SQLite would roll back an unfinished one in any case).
    const auto lock = state.configDatabase.LockWithin(kConfigStatementWait);
    std::fflush(nullptr);
    std::_Exit(0);
}
