// What the link commands need of the main window.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class WindowCommands {
  public:
    virtual ~WindowCommands() = default;
    // The timer button: the timer setup dialog and what follows it.
    virtual void OnTimerButton() = 0;
    // Starts a run of one connection, or of all enabled ones for -1; returns at once.
    virtual void RequestRun(int connectionId) = 0;
    // The folder the user chose, trimmed; empty when cancelled.
    virtual std::u16string BrowseForFolder(const std::u16string& title) = 0;
    // While held (calls nest), the window's timer starts no run.
    virtual void HoldTimedRuns(bool hold) = 0;
    // Shows over the page that the window is busy (a page's background work), or no longer.
    virtual void ShowPageBusy(bool busy) = 0;
    // Opens an http or https address in the user's browser; false when refused or failed.
    virtual bool OpenAddress(std::u16string_view url) = 0;
    // Opens a local file or folder with the desktop's handler (no shell); false on failure.
    virtual bool OpenPath(std::u16string_view path) = 0;
    // Runs `work` on a worker thread (network, target databases) and then `done` on the UI
    // thread, so that the window stays responsive. `done` is dropped when the window
    // is exiting or has closed meanwhile. False when no worker could be started (the
    // window has said so); nothing runs then.
    virtual bool RunInBackground(std::function<void()> work, std::function<void()> done) = 0;
};
