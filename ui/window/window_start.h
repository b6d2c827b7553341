// The window start once the instance rules allow it: the Qt application, the main window
// with its show-UI listener, the event loop until the window exits.
#pragma once

#include <memory>

#include "core/settings/settings_loader.h"
#include "core/state/message_box.h"

class CAppState;
class QApplication;

// The process's Qt application, made on first use from the program's arguments.
class UiApplication {
  public:
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

    QApplication& Get();

  private:
    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> app_;
};

// Message boxes that make the Qt application when the first box is shown. Without a
// display anyone could see (the offscreen platform) they are the headless ones.
class WindowStartBoxes : public MessageBoxPort {
  public:
    WindowStartBoxes(UiApplication& app, CAppState& state);
    ~WindowStartBoxes() override;
    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override;
    void SetOwner(class QWidget* owner);

  private:
    UiApplication& app_;
    CAppState& state_;
    std::unique_ptr<class QtMessageBoxes> boxes_;
};

// Runs the main window until it exits; the exit code (non-zero when the settings could
// not be loaded).
int RunMainWindow(UiApplication& app, CAppState& state, WindowStartBoxes& boxes,
                  const SettingsHost& host = {});
