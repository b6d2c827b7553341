/*
 * Builds one of two hint dialogs chosen by Kind. It has an intro, two sections each with an icon,
 * heading, wrapped text and a help button, and then a lone OK button. Every string is a UiText id
 * taken from a constexpr table per Kind. Each help button opens its section's address through
 * OpenAddressForUser when clicked.
 */
#include "ui/dialogs/sample/sample_info_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "ui/commands/open_for_user.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/field_editor/editor_fonts.h"

namespace {

// UiText ids: first caption, OK and intro, then heading, text, button label and address for each
// of the two sections.
struct Texts {
    int caption, ok, intro;
    int heading1, text1, help1, address1;
    int heading2, text2, help2, address2;
};

constexpr Texts kGuessed{477, 478, 479, 480, 481, 482, 483, 484, 485, 486, 487};
constexpr Texts kNone{490, 491, 493, 494, 495, 496, 497, 498, 499, 500, 501};

}  // namespace

SampleInfoDialog::SampleInfoDialog(Kind kind, CAppState& state, MessageBoxPort& boxes,
                                   QWidget* parent)
    : QDialog(parent) {
    const Texts& t = kind == Kind::LabelsGuessed ? kGuessed : kNone;
    setObjectName(kind == Kind::LabelsGuessed ? QStringLiteral("labelsGuessed")
                                              : QStringLiteral("noLabels"));
    setWindowTitle(Tx(t.caption));
    const QFont dialogFont = UiFont(state.dialogFont, font());
    // The fallback is taken from the dialog's inherited font, which is read here before the next
    // line's setFont replaces it.
    const QFont headingFont = UiFont(state.headingFont, HeadingFallback(font()));
    setFont(dialogFont);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(Tx(t.intro));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addSpacing(8);

    // Captures by reference, which holds because this lambda is only called inside the
    // constructor.
    const auto section = [&](QStyle::StandardPixmap icon, int heading, int text, int help,
                             int address) {
        auto* grid = new QGridLayout;
        auto* picture = new QLabel;
        picture->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
        picture->setAlignment(Qt::AlignTop);
        // The icon spans the three rows of heading, body and button.
        grid->addWidget(picture, 0, 0, 3, 1);
        auto* head = new QLabel(Tx(heading));
        head->setFont(headingFont);
        grid->addWidget(head, 0, 1);
        auto* body = new QLabel(Tx(text));
        body->setWordWrap(true);
        grid->addWidget(body, 1, 1);
        auto* button = new QPushButton(Tx(help));
        // Keeps the address id, not the text, so UiText is looked up on each click. `state` and
        // `boxes` are captured by reference and must outlive the dialog.
        connect(button, &QPushButton::clicked, this, [this, &state, &boxes, address] {
            OpenAddressForUser(*this, state, boxes, UiText(address));
        });
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addStretch();
        grid->addLayout(row, 2, 1);
        // Only the text column stretches, so the icon column keeps its pixmap width.
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
        layout->addSpacing(8);
    };
    // Only the first section's icon depends on Kind; the second always shows the information icon.
    section(
        kind == Kind::LabelsGuessed ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning,
        t.heading1, t.text1, t.help1, t.address1);
    section(QStyle::SP_MessageBoxInformation, t.heading2, t.text2, t.help2, t.address2);

    auto* ok = new QPushButton(Tx(t.ok));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}
