/*
 * The constructor builds the widgets and starts one worker that reads the table list, picks the
 * entry for the given table and loads its columns. Choosing a table or pressing reload starts a
 * worker for the columns alone. pending_ counts the loads under way and keeps the list, reload and
 * OK disabled while it is above zero. generation_ numbers each load, so only the latest result
 * fills the column list. link_ is detached on destruction and on Cancel.
 */
#include "ui/dialogs/table/table_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/text/text.h"

namespace {

// "The tables of the target database could not be read ..."
constexpr int kTablesUnreadText = 1546;

}  // namespace

TableDialog::TableDialog(CAppState& state, MessageBoxPort& boxes,
                         const std::u16string& connectString, const std::u16string& table,
                         const std::u16string& storedFields, std::function<void()> excelInfo,
                         QWidget* parent)
    : QDialog(parent),
      state_(state),
      boxes_(boxes),
      connectString_(connectString),
      storedFields_(storedFields),
      link_(std::make_shared<WorkerLink>(this)) {
    setWindowTitle(Tx(248));
    auto* heading = new QLabel(Tx(249), this);
    heading->setWordWrap(true);
    tables_ = new QComboBox(this);
    reload_ = new QPushButton(Tx(402), this);
    reload_->setAutoDefault(false);
    columns_ = new QTreeWidget(this);
    columns_->setRootIsDecorated(false);
    columns_->setColumnCount(3);
    columns_->setHeaderLabels({Tx(253), Tx(254), Tx(255)});
    columns_->setAlternatingRowColors(true);
    columns_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    columns_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    columns_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    columns_->header()->setStretchLastSection(false);
    status_ = new QLabel(this);
    excel_ = new QPushButton(Tx(418), this);
    excel_->setAutoDefault(false);
    // The button shows only when the connect string holds lowercase "*.xls"; this check is
    // case-sensitive.
    excel_->setVisible(txt::Contains(connectString_, u"*.xls"));
    ok_ = new QPushButton(Tx(250), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(251), this);

    auto* tableRow = new QHBoxLayout;
    tableRow->addWidget(tables_, 2);
    tableRow->addWidget(reload_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(excel_);
    buttons->addWidget(status_, 1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(tableRow);
    layout->addWidget(columns_, 1);
    layout->addLayout(buttons);
    SetFont(state_.headingFont, {heading});
    SetFont(state_.fieldFont, {columns_});
    resize(860, 600);
    setTabOrder(tables_, reload_);
    setTabOrder(reload_, columns_);
    setTabOrder(columns_, excel_);
    setTabOrder(excel_, ok_);
    setTabOrder(ok_, cancel_);

    connect(tables_, &QComboBox::activated, this, [this](int) { LoadColumns(); });
    connect(reload_, &QPushButton::clicked, this, &TableDialog::LoadColumns);
    // A null excelInfo makes the button do nothing.
    connect(excel_, &QPushButton::clicked, this, [excelInfo = std::move(excelInfo)] {
        if (excelInfo) {
            excelInfo();
        }
    });
    connect(ok_, &QPushButton::clicked, this, &TableDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &TableDialog::reject);

    // Each Busy(true) is matched by exactly one Busy(false): in the result callback, or at once
    // when the worker did not start.
    Busy(true);
    const int generation = ++generation_;
    const bool started = StartWorker<Loaded>(
        link_,
        [connectString = connectString_, table, stored = storedFields_, &state = state_] {
            Loaded loaded;
            loaded.tables = ListTargetTables(connectString, state);
            // Without a table list there is no selection and no columns, and tablesRead_ ends
            // false.
            if (!loaded.tables) {
                return loaded;
            }
            loaded.selected = SelectTableEntry(*loaded.tables, table);
            // selected is -1 for an empty or unmatched name; the columns then stay empty.
            if (loaded.selected >= 0) {
                loaded.columns = LoadTableColumns(
                    connectString, (*loaded.tables)[static_cast<std::size_t>(loaded.selected)],
                    stored, state);
            }
            return loaded;
        },
        [this, generation](Loaded loaded) {
            Busy(false);
            // True for an empty list too; only a failed read leaves it false.
            tablesRead_ = loaded.tables.has_value();
            for (const auto& name : loaded.tables.value_or(std::vector<std::u16string>{})) {
                tables_->addItem(Qs(name));
            }
            // Index -1 leaves no current entry, so table() returns an empty name.
            tables_->setCurrentIndex(loaded.selected);
            if (generation == generation_) {
                ShowColumns(loaded.columns);
            }
        });
    // tablesRead_ stays false, so OK will end the dialog with kTablesUnread.
    if (!started) {
        // No table list: OK keeps the stored table and fields.
        Busy(false);
        ShowWorkerNotStarted(boxes_, Us(windowTitle()));
    }
}

TableDialog::~TableDialog() {
    link_->Detach();
}

void TableDialog::reject() {
    link_->Detach();
    QDialog::reject();
}

std::u16string TableDialog::table() const {
    // An index of -1 means no entry, given as an empty name.
    return tables_->currentIndex() < 0 ? std::u16string() : Us(tables_->currentText());
}

void TableDialog::OnOk() {
    // With no table list, OK shows note 1546 and ends with kTablesUnread instead of Accepted.
    if (!tablesRead_) {
        boxes_.Show(UiText(kTablesUnreadText), UiText(248), MsgIcon::Exclamation, MsgButtons::Ok);
        done(kTablesUnread);
        return;
    }
    accept();
}

void TableDialog::Busy(bool busy) {
    // A counter rather than a flag, so overlapping loads keep the controls disabled until the last
    // one ends. Cancel stays enabled throughout.
    pending_ += busy ? 1 : -1;
    const bool loading = pending_ > 0;
    tables_->setEnabled(!loading);
    reload_->setEnabled(!loading);
    ok_->setEnabled(!loading);
    status_->setText(loading ? Tx(1534) : QString());
}

void TableDialog::LoadColumns() {
    const std::u16string table = this->table();
    // The old columns and fields are cleared at once, so an empty name or a failed load leaves
    // fields() empty.
    columns_->clear();
    fields_.clear();
    if (table.empty()) {
        return;
    }
    Busy(true);
    const int generation = ++generation_;
    const bool started = StartWorker<TableColumns>(
        link_,
        [connectString = connectString_, table, stored = storedFields_, &state = state_] {
            return LoadTableColumns(connectString, table, stored, state);
        },
        [this, generation](TableColumns columns) {
            Busy(false);
            // A superseded load still ends its Busy count, but its columns are not shown.
            if (generation == generation_) {
                ShowColumns(columns);
            }
        });
    if (!started) {
        Busy(false);
        ShowWorkerNotStarted(boxes_, Us(windowTitle()));
    }
}

void TableDialog::ShowColumns(const TableColumns& columns) {
    columns_->clear();
    for (const ColumnRow& row : columns.rows) {
        new QTreeWidgetItem(columns_, {Qs(row.name), Qs(row.type), Qs(row.nullable)});
    }
    // fields_ is replaced by the loaded definitions, so it matches the rows just shown.
    fields_ = columns.fields;
}
