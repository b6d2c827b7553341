#include "ui/widgets/page_view.h"

#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

const QColor kAlternateRow(247, 247, 247);

}  // namespace

PageView::PageView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // One layout per page: the vertical bar is always there, lines wrap instead of scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(12);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(url.toString(QUrl::FullyEncoded)); });
    // Off a link the view puts back a cursor of its own keeping, which need not be the one
    // in effect now: the page's own goes back instead.
    connect(this, &QTextBrowser::highlighted, this, [this](const QUrl& url) {
        if (url.isEmpty()) {
            viewport()->setCursor(busy_ ? Qt::BusyCursor : Qt::ArrowCursor);
        }
    });
}

void PageView::ShowLoadPage(const QString& resFolder) {
    setSearchPaths({resFolder});
    const QString loadPage = resFolder + QStringLiteral("zarvindoload.html");
    if (pagesWritten_ == 0 && QFileInfo::exists(loadPage)) {
        setSource(QUrl::fromLocalFile(loadPage));
    }
}

void PageView::WritePage(const std::u16string& html) {
    setHtml(QString::fromStdU16String(html));
    ShadeTableRows();
    ++pagesWritten_;
}

void PageView::SetBusy(bool busy) {
    busy_ = busy;
    // On the viewport, where the view itself sets its cursors (the hand over links).
    viewport()->setCursor(busy ? Qt::BusyCursor : Qt::ArrowCursor);
}

// Alternate rows of the list tables (two columns or more, a header row and data rows)
// get a very light grey; the style sheets of the pages cannot say it.
void PageView::ShadeTableRows() {
    // One edit block: the document is laid out once, not once per cell.
    QTextCursor batch(document());
    batch.beginEditBlock();
    QTextFrame* root = document()->rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr || table->columns() < 2 || table->rows() < 3) {
            continue;
        }
        for (int row = 2; row < table->rows(); row += 2) {
            for (int col = 0; col < table->columns(); ++col) {
                QTextTableCell cell = table->cellAt(row, col);
                QTextCharFormat format = cell.format();
                if (format.background().style() != Qt::NoBrush) {
                    continue;
                }
                format.setBackground(kAlternateRow);
                cell.setFormat(format);
            }
        }
    }
    batch.endEditBlock();
}
