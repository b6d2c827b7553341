// Notes on Excel targets, in two variants (after choosing the target, and at the end of
// the wizard), with a check box asking not to show them again.
#pragma once

#include <QDialog>

#include "ui/dialogs/dialog_support.h"

class QCheckBox;
class QPushButton;
class QTextBrowser;

class ExcelInfoDialog : public QDialog {
    Q_OBJECT

  public:
    // `variant` 0 or 1.
    ExcelInfoDialog(CAppState& state, int variant, QWidget* parent = nullptr);

    bool doNotShowAgain() const;

    QTextBrowser* page() const { return page_; }
    QCheckBox* notAgainCheck() const { return check_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QTextBrowser* page_;
    QCheckBox* check_;
    QPushButton* ok_;
};

// The page of a variant: template 197 filled.
std::u16string ExcelInfoPage(const CAppState& state, int variant);
