// The name of a new connection (the wizard's first step) or of an existing one: OK takes
// the trimmed name and refuses a blank one.
#pragma once

#include <QDialog>
#include <string>

#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QPushButton;

class NameDialog : public QDialog {
    Q_OBJECT

  public:
    enum class Kind { Create, Rename };

    NameDialog(Kind kind, CAppState& state, MessageBoxPort& boxes, const std::u16string& name,
               QWidget* parent = nullptr);

    // After OK: the trimmed name.
    const std::u16string& name() const { return name_; }

    QLineEdit* nameEdit() const { return edit_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void OnOk();

    MessageBoxPort& boxes_;
    int emptyText_;
    int emptyCaption_;
    std::u16string name_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
