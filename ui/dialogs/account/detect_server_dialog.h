// The first dialog of a new account: the e-mail address, then the detection of its
// incoming mail server on a worker thread; Cancel works while it runs.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <optional>

#include "ui/dialogs/account/mail_server_detection.h"
#include "ui/dialogs/dialog_support.h"

class QLineEdit;
class QPushButton;

class DetectServerDialog : public QDialog {
    Q_OBJECT

  public:
    DetectServerDialog(CAppState& state, MessageBoxPort& boxes, ResolveFn resolves,
                       const std::u16string& email, QWidget* parent = nullptr);
    ~DetectServerDialog() override;

    // After OK: what was detected for the address.
    const std::optional<DetectedServer>& detected() const { return result_; }
    bool detecting() const { return detecting_; }

    QLineEdit* addressEdit() const { return address_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // Cancel, Escape or closing: a running detection's result is dropped.
    void reject() override;

  private:
    void OnOk();

    MessageBoxPort& boxes_;
    ResolveFn resolves_;
    std::shared_ptr<WorkerLink> link_;
    std::shared_ptr<std::atomic<bool>> cancel_flag_;
    std::optional<DetectedServer> result_;
    bool detecting_ = false;
    QLineEdit* address_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
