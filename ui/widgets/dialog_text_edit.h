// A multi-line edit inside a dialog: long text wraps over several lines, but Enter and
// Return belong to the dialog (they press its default button), as in a one-line edit.
// No line break can be typed; pasted ones are left to the dialog's reading of the text.
#pragma once

#include <QPlainTextEdit>

class DialogTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit DialogTextEdit(QWidget* parent = nullptr);
    DialogTextEdit(const QString& text, QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
