/*
 * Fills two lists, data sources and drivers, storing each item's bare name under kNameRole, since
 * a source's display text adds its kind and driver. Selecting in one list clears the other, so
 * choice() sees at most one entry. OK, or a double-click, goes through OnOk, which shows a note
 * and keeps the dialog open until a source or driver is chosen. choice() gives that name together
 * with the typed user and password.
 */
#include "ui/dialogs/target/odbc_chooser_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The role under which each item keeps the name returned by choice(), apart from its display text.
constexpr int kNameRole = Qt::UserRole;

}  // namespace

OdbcChooserDialog::OdbcChooserDialog(CAppState& state, MessageBoxPort& boxes,
                                     const std::vector<odbc::DataSource>& sources,
                                     const std::vector<std::u16string>& drivers, QWidget* parent)
    : QDialog(parent), boxes_(boxes) {
    setWindowTitle(Tx(1524));
    auto* heading = new QLabel(Tx(1525), this);
    heading->setWordWrap(true);
    sources_ = new QListWidget(this);
    for (const auto& s : sources) {
        // The display reads as the name, two spaces, then the kind text (1531 for system, 1530
        // otherwise), a comma and the driver in parentheses.
        auto* item =
            new QListWidgetItem(Qs(s.name) + QStringLiteral("  (") + Tx(s.system ? 1531 : 1530) +
                                    QStringLiteral(", ") + Qs(s.driver) + QStringLiteral(")"),
                                sources_);
        item->setData(kNameRole, Qs(s.name));
    }
    drivers_ = new QListWidget(this);
    for (const auto& d : drivers) {
        auto* item = new QListWidgetItem(Qs(d), drivers_);
        item->setData(kNameRole, Qs(d));
    }
    user_ = new QLineEdit(this);
    // Both credential fields accept at most 255 characters.
    user_->setMaxLength(255);
    password_ = new QLineEdit(this);
    password_->setMaxLength(255);
    password_->setEchoMode(QLineEdit::Password);
    ok_ = new QPushButton(Tx(232), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(233), this);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Tx(1526), this));
    left->addWidget(sources_);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Tx(1527), this));
    right->addWidget(drivers_);
    lists->addLayout(left, 1);
    lists->addLayout(right, 1);
    auto* form = new QFormLayout;
    form->addRow(Tx(1528), user_);
    form->addRow(Tx(1529), password_);
    auto* buttons = ButtonRow({}, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(lists, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    SetFont(state.headingFont, {heading});
    resize(720, 460);
    setTabOrder(sources_, drivers_);
    setTabOrder(drivers_, user_);
    setTabOrder(user_, password_);
    setTabOrder(password_, ok_);
    setTabOrder(ok_, cancel_);

    // One choice at a time: picking in one list clears the other.
    connect(sources_, &QListWidget::itemSelectionChanged, this, [this] {
        // Clearing the other list fires that list's own handler, but with nothing selected there
        // it clears nothing back.
        if (!sources_->selectedItems().isEmpty()) {
            drivers_->clearSelection();
        }
    });
    connect(drivers_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!drivers_->selectedItems().isEmpty()) {
            sources_->clearSelection();
        }
    });
    // A double-click passes through the same check as OK.
    connect(sources_, &QListWidget::itemDoubleClicked, this, &OdbcChooserDialog::OnOk);
    connect(drivers_, &QListWidget::itemDoubleClicked, this, &OdbcChooserDialog::OnOk);
    connect(ok_, &QPushButton::clicked, this, &OdbcChooserDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

DataSourceChoice OdbcChooserDialog::choice() const {
    DataSourceChoice c;
    // The first selected item is used; a selected source is preferred over a selected driver.
    if (!sources_->selectedItems().isEmpty()) {
        c.dataSource = Us(sources_->selectedItems().front()->data(kNameRole).toString());
    } else if (!drivers_->selectedItems().isEmpty()) {
        c.driver = Us(drivers_->selectedItems().front()->data(kNameRole).toString());
    }
    // User and password are returned as typed, untrimmed, even when no entry is chosen.
    c.user = Us(user_->text());
    c.password = Us(password_->text());
    return c;
}

void OdbcChooserDialog::OnOk() {
    const DataSourceChoice c = choice();
    // With neither a source nor a driver chosen, note 1536 is shown and the dialog stays open.
    if (c.dataSource.empty() && c.driver.empty()) {
        boxes_.Show(UiText(1536), UiText(1524), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    accept();
}
