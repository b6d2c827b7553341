/*
 * A read-only page viewer for the field editor. Pages are set whole through WritePage, and a
 * clicked anchor becomes a linkClicked signal carrying the fully encoded address, with no
 * navigation. Resource requests are answered only for files whose canonical path lies below the
 * canonical res folder given at construction.
 */
#include "ui/dialogs/sample/sample_view.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

SampleView::SampleView(const QString& resFolder, QWidget* parent)
    : QTextBrowser(parent), resFolder_(QDir(resFolder).canonicalPath()) {
    // With link opening off, a click loads nothing, but anchorClicked still fires and feeds
    // linkClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    document()->setDocumentMargin(8);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit linkClicked(url.toString(QUrl::FullyEncoded)); });
}

void SampleView::WritePage(const std::u16string& html) {
    setHtml(QString::fromStdU16String(html));
}

QVariant SampleView::loadResource(int type, const QUrl& url) {
    // Only a local file below res/ (after links are resolved); no other scheme, no network.
    if (!url.scheme().isEmpty() && !url.isLocalFile()) {
        return {};
    }
    // A URL without a scheme is taken as a path. canonicalFilePath resolves ".." and links, and is
    // empty for a missing file.
    const QString path =
        QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path()).canonicalFilePath();
    // The added '/' keeps out a sibling such as "res2" and the res folder itself.
    if (path.isEmpty() || resFolder_.isEmpty() || !path.startsWith(resFolder_ + QLatin1Char('/'))) {
        return {};
    }
    return QTextBrowser::loadResource(type, QUrl::fromLocalFile(path));
}
