// The IMAP folder a connection reads: OK takes it trimmed, Default the empty folder
// (Inbox), Help opens the help page.
#pragma once

#include <QDialog>
#include <string>

#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QPushButton;

class ImapSourceDialog : public QDialog {
    Q_OBJECT

  public:
    // `boxes` says when the help page cannot be opened.
    ImapSourceDialog(CAppState& state, MessageBoxPort& boxes, const std::u16string& folder,
                     QWidget* parent = nullptr);

    // After OK or Default.
    const std::u16string& folder() const { return folder_; }

    QLineEdit* folderEdit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* defaultButton() const { return default_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    std::u16string folder_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* default_;
    QPushButton* help_;
    QPushButton* cancel_;
};
