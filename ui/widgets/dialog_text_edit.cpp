#include "ui/widgets/dialog_text_edit.h"

#include <QKeyEvent>

DialogTextEdit::DialogTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
}

DialogTextEdit::DialogTextEdit(const QString& text, QWidget* parent)
    : QPlainTextEdit(text, parent) {
    setTabChangesFocus(true);
}

void DialogTextEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Passed on to the dialog, with any modifier: Shift+Enter would insert a line
        // separator.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
