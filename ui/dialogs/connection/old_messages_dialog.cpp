/*
 * Builds a modal dialog for what happens to processed messages: three radio buttons for modes 0 to
 * 2, and a folder edit enabled only in mode 2. choice_ starts as the preset. Each radio click goes
 * through OnMode, which passes the stored mode and the edit's current text to ChooseOldMessageMode
 * and shows the returned folder in the edit. OK writes the trimmed edit text into choice_.folder.
 * Cancel only rejects, so choice_ may already hold modes that were clicked.
 */
#include "ui/dialogs/connection/old_messages_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/text/text.h"

OldMessagesDialog::OldMessagesDialog(CAppState& state, const OldMessages& preset, QWidget* parent)
    : QDialog(parent), choice_(preset) {
    setWindowTitle(Tx(389));
    auto* heading = new QLabel(Tx(392), this);
    heading->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    for (int mode = 0; mode < 3; ++mode) {
        // The three labels are consecutive UI texts, so mode 1 gets text 394.
        modes_[mode] = new QRadioButton(Tx(393 + mode), this);
        layout->addWidget(modes_[mode]);
        // `mode` is captured by value, so each button reports its own index and not the loop's
        // final value.
        connect(modes_[mode], &QRadioButton::clicked, this, [this, mode] { OnMode(mode); });
    }
    edit_ = new QLineEdit(Qs(preset.folder), this);
    edit_->setMaxLength(255);
    layout->addWidget(edit_);
    ok_ = new QPushButton(Tx(390), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tx(391), this);
    auto* buttons = ButtonRow({}, ok_, cancel_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    SetFont(state.headingFont, {heading});
    setMinimumWidth(520);
    setTabOrder(modes_[0], modes_[1]);
    setTabOrder(modes_[1], modes_[2]);
    setTabOrder(modes_[2], edit_);
    setTabOrder(edit_, ok_);
    setTabOrder(ok_, cancel_);

    // A preset mode outside 0 to 2, such as 5, checks no button and disables the edit. If OK is
    // then pressed without a click, choice_ keeps mode 5 along with the trimmed folder.
    if (preset.mode >= 0 && preset.mode <= 2) {
        OnMode(preset.mode);
    } else {
        edit_->setEnabled(false);
    }
    connect(ok_, &QPushButton::clicked, this, [this] {
        choice_.folder = txt::Trim(Us(edit_->text()));
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void OldMessagesDialog::OnMode(int mode) {
    // The edit's text is passed instead of choice_.folder, so a folder typed but not yet confirmed
    // reaches ChooseOldMessageMode.
    choice_ = ChooseOldMessageMode({choice_.mode, Us(edit_->text())}, mode);
    // Needed when the constructor calls this for the preset, since no click has checked the button
    // then.
    modes_[mode]->setChecked(true);
    edit_->setText(Qs(choice_.folder));
    edit_->setEnabled(mode == 2);
}
