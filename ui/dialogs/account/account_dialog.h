// The account dialog: server type, server, port, address, recipient filter, user and
// password, a Test against the server on a worker thread, and four help links.
#pragma once

#include <QDialog>
#include <memory>

#include "ui/dialogs/account/account_logic.h"
#include "ui/dialogs/account/mail_server_detection.h"
#include "ui/dialogs/dialog_support.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class AccountDialog : public QDialog {
    Q_OBJECT

  public:
    AccountDialog(CAppState& state, MessageBoxPort& boxes, ResolveFn resolves,
                  const AccountFields& account, QWidget* parent = nullptr);
    ~AccountDialog() override;

    // The fields as the controls hold them.
    AccountFields fields() const;
    // Whether a test is running (the dialog is disabled meanwhile).
    bool testRunning() const { return testRunning_; }

    QComboBox* serverTypeList() const { return type_; }
    QLineEdit* serverEdit() const { return server_; }
    QLineEdit* portEdit() const { return port_; }
    QLineEdit* emailEdit() const { return email_; }
    QCheckBox* recipientCheck() const { return recipient_; }
    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QPushButton* testButton() const { return test_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Cancel, Escape or closing: a running test's result is dropped.
    void reject() override;

  private:
    void OnServerType(int index);
    void OnOk();
    void OnTest();
    bool Validate();

    CAppState& state_;
    MessageBoxPort& boxes_;
    ResolveFn resolves_;
    std::shared_ptr<WorkerLink> link_;
    bool testRunning_ = false;
    QComboBox* type_;
    QLineEdit* server_;
    QLineEdit* port_;
    QLineEdit* email_;
    QCheckBox* recipient_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* test_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
