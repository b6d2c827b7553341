/*
 * Builds a modal dialog for the IMAP folder a connection reads from. The `folder` argument only
 * fills the edit, and folder_ changes only on OK or Default. OK stores the edit's text trimmed and
 * accepts. Default clears both folder_ and the edit, then accepts. Help opens a page through
 * OpenAddressForUser and leaves the dialog open. Cancel rejects, so folder_ stays empty because
 * the constructor never sets it.
 */
#include "ui/dialogs/connection/imap_source_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/text/text.h"
#include "ui/commands/open_for_user.h"

ImapSourceDialog::ImapSourceDialog(CAppState& state, MessageBoxPort& boxes,
                                   const std::u16string& folder, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Tx(623));
    auto* heading = new QLabel(Tx(624), this);
    heading->setWordWrap(true);
    edit_ = new QLineEdit(Qs(folder), this);
    // QLineEdit truncates text that is already set when a length limit is applied, so a preset
    // folder of 300 characters shows only its first 255.
    edit_->setMaxLength(255);
    auto* hint = new QLabel(Tx(619), this);
    hint->setWordWrap(true);
    default_ = new QPushButton(Tx(627), this);
    // With auto-default off, Enter still triggers OK while Default or Help has the focus, and not
    // the focused button.
    default_->setAutoDefault(false);
    help_ = new QPushButton(Tx(629), this);
    help_->setAutoDefault(false);
    ok_ = new QPushButton(Tx(625), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(626), this);
    auto* buttons = ButtonRow({default_, help_}, ok_, cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(edit_);
    layout->addWidget(hint);
    layout->addStretch(1);
    layout->addLayout(buttons);
    SetFont(state.headingFont, {heading});
    setMinimumWidth(520);
    setTabOrder(edit_, default_);
    setTabOrder(default_, help_);
    setTabOrder(help_, ok_);
    setTabOrder(ok_, cancel_);

    connect(ok_, &QPushButton::clicked, this, [this] {
        folder_ = txt::Trim(Us(edit_->text()));
        accept();
    });
    connect(default_, &QPushButton::clicked, this, [this] {
        folder_.clear();
        edit_->clear();
        accept();
    });
    connect(help_, &QPushButton::clicked, this,
            [this, &state, &boxes] { OpenAddressForUser(*this, state, boxes, UiText(630)); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}
