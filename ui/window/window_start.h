// The window start once the instance rules allow it: the Qt application, the main window
// with its show-UI listener, the event loop until the window exits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "core/settings/settings_loader.h"
#include "core/state/message_box.h"

class CAppState;
class CZarvindoDlg;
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
// not be loaded). `started` is called once the window stands (tests drive it from there).
// Background work still waiting on a server at the exit does not keep the process: it
// ends at once, with no configuration statement in flight (see EndWithWorkLeft).
int RunMainWindow(UiApplication& app, CAppState& state, WindowStartBoxes& boxes,
                  const SettingsHost& host = {},
                  const std::function<void(CZarvindoDlg&)>& started = {});

// Ends the process with exit code 0 while `left` pieces of background work still wait on
// their servers: logs it, waits a moment for the configuration database's statement in
// flight, if any, and ends without running destructors that the work might still use.
[[noreturn]] void EndWithWorkLeft(CAppState& state, std::size_t left);
