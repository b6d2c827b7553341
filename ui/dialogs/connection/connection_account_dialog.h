// The account a connection reads from and its three message filters; stores both on OK.
// Without any account it opens the new-account dialogs at once. Enter in a rule's edit is
// OK; line breaks pasted into one separate its items.
#pragma once

#include <QDialog>
#include <functional>

#include "ui/dialogs/connection/connection_settings.h"
#include "ui/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class ConnectionAccountDialog : public QDialog {
    Q_OBJECT

  public:
    // `addAccount` runs the new-account dialogs and returns the new ID or -1.
    ConnectionAccountDialog(CAppState& state, MessageBoxPort& boxes, int connectionId,
                            std::function<int()> addAccount, QWidget* parent = nullptr);

    // The rules as the controls hold them, each text on one line (JoinRuleLines).
    FilterRules rules() const;
    // The chosen account, -1 for none.
    int accountId() const;

    QComboBox* accountList() const { return accounts_; }
    QPushButton* addButton() const { return add_; }
    QCheckBox* ruleCheck(int rule) const { return checks_[rule]; }
    QPlainTextEdit* ruleEdit(int rule) const { return edits_[rule]; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void FillAccounts(int select);
    void OnAdd();
    void OnRule(int rule, bool on);
    void OnOk();
    void Show(const FilterRules& rules);

    CAppState& state_;
    MessageBoxPort& boxes_;
    int connectionId_;
    std::function<int()> addAccount_;
    QComboBox* accounts_;
    QPushButton* add_;
    QCheckBox* checks_[3];
    QPlainTextEdit* edits_[3];
    QPushButton* ok_;
    QPushButton* cancel_;
};
