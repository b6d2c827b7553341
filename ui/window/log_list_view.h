// The application log along the bottom of the main window: one column of lines in the log
// list font, light grey, with the newest line kept in view.
#pragma once

#include <QListWidget>
#include <mutex>

#include "core/state/window_ports.h"

class LogListView : public QListWidget {
    Q_OBJECT

  public:
    explicit LogListView(QWidget* parent = nullptr);

  signals:
    void doubleClicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The log list as the log writer reaches it from any thread: each call is queued to the
// UI thread in call order; the line count is kept here so AddLine can answer at once.
class QueuedLogList : public LogList {
  public:
    explicit QueuedLogList(LogListView& view) : view_(view) {}

    int AddLine(const std::u16string& line) override;
    void DeleteFirst() override;
    void EnsureVisible(int index) override;

  private:
    LogListView& view_;
    std::mutex mutex_;
    int count_ = 0;
};
