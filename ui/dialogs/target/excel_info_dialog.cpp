/*
 * Builds the Excel notes page by filling template 197 with the UI texts of one of two variants.
 * The page is shown in a browser that follows no links, with an OK button and a check box whose
 * state doNotShowAgain reads.
 */
#include "ui/dialogs/target/excel_info_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/pages/page_template.h"

namespace {

constexpr int kExcelInfoTemplate = 197;

// Caption, picture, title and four paragraphs of each variant.
constexpr int kTexts[2][7] = {{417, 419, 420, 421, 422, 423, 424},
                              {509, 510, 511, 512, 513, 514, 515}};

}  // namespace

std::u16string ExcelInfoPage(const CAppState& state, int variant) {
    // Any variant other than 1 takes row 0, so an out-of-range value cannot index past the table.
    const int* t = kTexts[variant == 1 ? 1 : 0];
    return FillPlaceholders(LoadPageTemplate(kExcelInfoTemplate),
                            {{u"IMGPATH", state.programFolder},
                             {u"IMGEXCEL", UiText(t[1])},
                             {u"EXCEL1", UiText(t[2])},
                             {u"EXCEL2", UiText(t[3])},
                             {u"EXCEL3", UiText(t[4])},
                             {u"EXCEL32", UiText(t[5])},
                             {u"EXCEL4", UiText(t[6])}});
}

ExcelInfoDialog::ExcelInfoDialog(CAppState& state, int variant, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tx(kTexts[variant == 1 ? 1 : 0][0]));
    page_ = new QTextBrowser(this);
    page_->setOpenLinks(false);
    // The context menu is turned off, and links are not followed.
    page_->setContextMenuPolicy(Qt::NoContextMenu);
    page_->setHtml(Qs(ExcelInfoPage(state, variant)));
    check_ = new QCheckBox(Tx(508), this);
    ok_ = new QPushButton(Tx(416), this);
    ok_->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(check_, 1);
    row->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(page_, 1);
    layout->addLayout(row);
    resize(760, 560);
    setTabOrder(check_, ok_);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

// Meant to be read after the dialog closes; it gives the box's checked state.
bool ExcelInfoDialog::doNotShowAgain() const {
    return check_->isChecked();
}
