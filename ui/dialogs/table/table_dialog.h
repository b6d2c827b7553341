// The target table of a connection: the tables of the target in a list, the columns of
// the chosen one, and the field definitions built from them. The target is read on
// worker threads; the dialog stores nothing. When the target's tables could not be read,
// OK says that the stored table and fields stay and ends with kTablesUnread.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/table/table_columns.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class TableDialog : public QDialog {
    Q_OBJECT

  public:
    // The result of OK while no table list could be read: nothing is to be stored.
    static constexpr int kTablesUnread = 2;

    // `storedFields`: the connection's FIELDS, whose settings carry over by column name.
    // `excelInfo` shows the Excel notes.
    TableDialog(CAppState& state, MessageBoxPort& boxes, const std::u16string& connectString,
                const std::u16string& table, const std::u16string& storedFields,
                std::function<void()> excelInfo, QWidget* parent = nullptr);
    ~TableDialog() override;

    // The chosen table and the fields of its columns, as last loaded.
    std::u16string table() const;
    const std::vector<FieldDefinition>& fields() const { return fields_; }
    // Whether the target is being read.
    bool loading() const { return pending_ > 0; }
    // Whether the target's table list has been read (an empty list included).
    bool tablesRead() const { return tablesRead_; }

    QComboBox* tableList() const { return tables_; }
    QPushButton* reloadButton() const { return reload_; }
    QTreeWidget* columnList() const { return columns_; }
    QPushButton* excelButton() const { return excel_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    void reject() override;

  private:
    struct Loaded {
        std::optional<std::vector<std::u16string>> tables;
        int selected = -1;
        TableColumns columns;
    };

    void OnOk();
    void LoadColumns();
    void ShowColumns(const TableColumns& columns);
    void Busy(bool busy);

    CAppState& state_;
    MessageBoxPort& boxes_;
    std::u16string connectString_;
    std::u16string storedFields_;
    std::shared_ptr<WorkerLink> link_;
    std::vector<FieldDefinition> fields_;
    int pending_ = 0;
    bool tablesRead_ = false;
    int generation_ = 0;
    QLabel* status_;
    QComboBox* tables_;
    QPushButton* reload_;
    QTreeWidget* columns_;
    QPushButton* excel_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
