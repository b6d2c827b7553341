// What the lower layers need of the main window's controls. The window implements
// these on the UI thread; an unattended run has none (null pointers in CAppState).
#pragma once

#include <string>

// The main window's log list.
class LogList {
  public:
    virtual ~LogList() = default;
    // Appends a line as the last item and returns its index.
    virtual int AddLine(const std::u16string& line) = 0;
    virtual void DeleteFirst() = 0;
    virtual void EnsureVisible(int index) = 0;
};

// The Run and Stop image buttons.
class RunControl {
  public:
    virtual ~RunControl() = default;
    virtual void Show(bool visible) = 0;
};

// The browser control that shows the pages.
class BrowserView {
  public:
    virtual ~BrowserView() = default;
    // Replaces the shown document with a whole page.
    virtual void WritePage(const std::u16string& html) = 0;
};
