#include "ui/window/window_start.h"

#include <QApplication>

#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "platform/text/utf.h"
#include "ui/resources/init_resources.h"
#include "ui/window/main_window.h"
#include "ui/window/qt_message_boxes.h"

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
                  const SettingsHost& host) {
    QApplication& qt = app.Get();
    CZarvindoDlg window(state, boxes, host);
    boxes.SetOwner(&window);
    // Called while the application lock is held: a socket left by an ended instance goes.
    if (const auto folder = RuntimeFolder(nullptr, txt::ToUtf8(ConfiguredDataFolder()))) {
        if (auto listener = ShowUiListener::Open(*folder)) {
            window.Listen(std::move(*listener));
        }
    }
    if (const auto code = window.Init()) {
        return *code;
    }
    QObject::connect(&window, &CZarvindoDlg::finished, &qt, &QApplication::quit);
    QApplication::exec();
    boxes.SetOwner(nullptr);
    return 0;
}
