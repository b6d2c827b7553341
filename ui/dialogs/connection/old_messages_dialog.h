// What happens to a processed message on the server: left, deleted, or moved to a folder.
#pragma once

#include <QDialog>

#include "ui/dialogs/connection/connection_settings.h"
#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class OldMessagesDialog : public QDialog {
    Q_OBJECT

  public:
    OldMessagesDialog(CAppState& state, const OldMessages& preset, QWidget* parent = nullptr);

    // After OK: the mode and the trimmed folder.
    const OldMessages& choice() const { return choice_; }

    QRadioButton* modeButton(int mode) const { return modes_[mode]; }
    QLineEdit* folderEdit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void OnMode(int mode);

    OldMessages choice_;
    QRadioButton* modes_[3];
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
