// The target database of a connection: a page with three choices (an Excel file, an
// SQLite file, an ODBC data source), the connect string they build (editable by hand;
// Enter is OK), a Test on a worker thread, and whether to keep the table when the string
// changes.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/target/target_connect.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

class TargetDialog : public QDialog {
    Q_OBJECT

  public:
    // How the user picks a file or a data source; nothing when cancelled.
    struct Choosers {
        std::function<std::optional<std::u16string>()> excelFile;
        std::function<std::optional<std::u16string>()> sqliteFile;
        std::function<std::optional<DataSourceChoice>()> dataSource;
        std::function<void(const std::u16string& address)> openAddress;
    };

    TargetDialog(CAppState& state, MessageBoxPort& boxes, const std::u16string& connectString,
                 Choosers choosers, QWidget* parent = nullptr);
    ~TargetDialog() override;

    // The edit's text without line breaks, as Test uses it.
    std::u16string connectString() const;
    bool keepTable() const;
    bool testRunning() const { return testRunning_; }

    // A click on a link of the page.
    void OpenLink(const QString& address);

    QTextBrowser* page() const { return page_; }
    QCheckBox* manualCheck() const { return manual_; }
    QCheckBox* keepCheck() const { return keep_; }
    QPlainTextEdit* connectEdit() const { return edit_; }
    QPushButton* testButton() const { return test_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    void reject() override;

  private:
    void ChooseExcelFile();
    void ChooseSqliteFile();
    void ChooseDataSource();
    void SetConnectString(const std::optional<std::u16string>& connectString);
    void OnTest();

    CAppState& state_;
    MessageBoxPort& boxes_;
    Choosers choosers_;
    std::shared_ptr<WorkerLink> link_;
    bool testRunning_ = false;
    bool keepEnabled_;
    QTextBrowser* page_;
    QCheckBox* manual_;
    QCheckBox* keep_;
    QPlainTextEdit* edit_;
    QPushButton* test_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The page of the dialog: template 178 filled.
std::u16string TargetChoicePage(const CAppState& state);
