// The page view in the middle of the main window: pages are written whole; a click on a
// link is reported and navigates nowhere. Until the first page it shows the load page.
#pragma once

#include <QTextBrowser>
#include <QUrl>

#include "core/state/window_ports.h"

class PageView : public QTextBrowser, public BrowserView {
    Q_OBJECT

  public:
    explicit PageView(QWidget* parent = nullptr);

    // `resFolder`: the program's res/ folder (ends with "/"), where the load page and the
    // pictures of the pages lie. Shows the load page until the first page is written.
    void ShowLoadPage(const QString& resFolder);

    // UI thread only.
    void WritePage(const std::u16string& html) override;

    // A busy cursor over the page while the window works for it, else the normal one.
    void SetBusy(bool busy);
    bool busy() const { return busy_; }

    // How many pages were written.
    int pagesWritten() const { return pagesWritten_; }

  signals:
    // A link was clicked: the whole address.
    void linkClicked(const QString& address);

  private:
    void ShadeTableRows();

    int pagesWritten_ = 0;
    bool busy_ = false;
};
