// Message boxes of the window start: Qt boxes over the main window. A call from another
// thread is shown on the UI thread and waits for the answer there.
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "core/state/message_box.h"

class QMessageBox;

// The Qt box for one message, not shown yet: its text is plain text, its buttons are Qt's
// standard ones (in the language of Qt's translations installed).
std::unique_ptr<QMessageBox> MakeMessageBox(const std::u16string& text,
                                            const std::u16string& caption, MsgIcon icon,
                                            MsgButtons buttons, QWidget* owner);

class QtMessageBoxes : public MessageBoxPort {
  public:
    MsgAnswer Show(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                   MsgButtons buttons) override;

    // The window the boxes belong to; none = no owner.
    void SetOwner(QWidget* owner) { owner_ = owner; }

  private:
    MsgAnswer ShowHere(const std::u16string& text, const std::u16string& caption, MsgIcon icon,
                       MsgButtons buttons);

    QPointer<QWidget> owner_;
};
