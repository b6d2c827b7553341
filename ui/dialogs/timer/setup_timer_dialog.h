// The timer setup dialog: minutes between timed runs and the autostart check box. OK
// stores both (timer_setup.h); Cancel changes nothing.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

class CAppState;
class MessageBoxPort;

class SetupTimer : public QDialog {
    Q_OBJECT

  public:
    // `boxes` says when the help page cannot be opened.
    SetupTimer(CAppState& state, MessageBoxPort& boxes, QWidget* parent = nullptr);

    QLineEdit& minutesEdit() { return *minutes_; }
    QCheckBox& autostartBox() { return *autostart_; }

  public slots:
    void accept() override;

  private:
    CAppState& state_;
    QLineEdit* minutes_;
    QCheckBox* autostart_;
};
