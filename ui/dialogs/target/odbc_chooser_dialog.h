// Choosing a data source of the driver manager (user and system DSNs) or an installed
// driver, with an optional user name and password.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/odbc/data_sources.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/target/target_connect.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class OdbcChooserDialog : public QDialog {
    Q_OBJECT

  public:
    OdbcChooserDialog(CAppState& state, MessageBoxPort& boxes,
                      const std::vector<odbc::DataSource>& sources,
                      const std::vector<std::u16string>& drivers, QWidget* parent = nullptr);

    // The chosen entry and credentials.
    DataSourceChoice choice() const;

    QListWidget* sourceList() const { return sources_; }
    QListWidget* driverList() const { return drivers_; }
    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    void OnOk();

    MessageBoxPort& boxes_;
    QListWidget* sources_;
    QListWidget* drivers_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
