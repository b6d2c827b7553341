/*
 * LogListView is the grey log widget, and it reports double clicks. QueuedLogList lets any thread
 * change that widget by posting each change as a queued call to the view's thread, in the order
 * the calls are made. Because count_ is kept under a mutex, AddLine can return the new line's
 * index before the item actually exists.
 */
#include "ui/window/log_list_view.h"

#include <QMouseEvent>
#include <memory>

LogListView::LogListView(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(QStringLiteral("Application Log"));
    QPalette pal = palette();
    const QColor background(247, 247, 247);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Text, QColor(38, 50, 56));
    setPalette(pal);
}

void LogListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    // The base class handles the double click first, and then the signal goes out.
    emit doubleClicked();
}

int QueuedLogList::AddLine(const std::u16string& line) {
    std::lock_guard lock(mutex_);
    const QString text = QString::fromStdU16String(line);
    QMetaObject::invokeMethod(
        &view_, [view = &view_, text] { view->addItem(text); }, Qt::QueuedConnection);
    // Returns the index before the increment, so the first line gets 0 and the second gets 1.
    return count_++;
}

void QueuedLogList::DeleteFirst() {
    std::lock_guard lock(mutex_);
    // With no lines counted, nothing is queued, so count_ never goes below 0.
    if (count_ == 0) {
        return;
    }
    --count_;
    QMetaObject::invokeMethod(
        &view_, [view = &view_] { std::unique_ptr<QListWidgetItem> gone(view->takeItem(0)); },
        Qt::QueuedConnection);
}

void QueuedLogList::EnsureVisible(int index) {
    std::lock_guard lock(mutex_);
    QMetaObject::invokeMethod(
        &view_,
        [view = &view_, index] {
            // The index may not exist yet, or any more, when the queued call runs. In that case
            // nothing scrolls.
            if (QListWidgetItem* item = view->item(index)) {
                view->scrollToItem(item);
            }
        },
        Qt::QueuedConnection);
}
