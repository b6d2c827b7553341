// The dialogs by keyboard: Enter in the field being typed in is OK (in multi-line edits
// too), Escape is Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/config/connection_store.h"
#include "core/texts/tag_text.h"
#include "tests/runsetup/run_setup.h"
#include "tests/ui/dialog_test_support.h"
#include "ui/dialogs/account/account_dialog.h"
#include "ui/dialogs/account/detect_server_dialog.h"
#include "ui/dialogs/connection/connection_account_dialog.h"
#include "ui/dialogs/connection/imap_source_dialog.h"
#include "ui/dialogs/connection/old_messages_dialog.h"
#include "ui/dialogs/target/excel_info_dialog.h"
#include "ui/dialogs/target/target_dialog.h"
#include "ui/dialogs/timer/setup_timer_dialog.h"
#include "ui/dialogs/wizard/name_dialog.h"

namespace {

// A dialog and the widget that has the keyboard when the key is pressed.
struct Made {
    // Owned as the base QDialog, so every case can hand back its own dialog type through the same
    // struct.
    std::unique_ptr<QDialog> dialog;
    // Points at a child of `dialog`, so it is only usable while `dialog` is alive.
    QWidget* focus = nullptr;
};

// `focus` is a pointer to a member function of Dialog that returns the widget to type in; each
// case passes its dialog's getter.
template <typename Dialog, typename Focus, typename... Args>
Made Make(Focus focus, Args&&... args) {
    auto dialog = std::make_unique<Dialog>(std::forward<Args>(args)...);
    // The getter runs after construction, so it returns a widget the constructor has already
    // built.
    QWidget* widget = ((*dialog).*focus)();
    return {std::move(dialog), widget};
}

// Host check given to the account and detect-server dialogs: it answers false for every name.
bool NoDns(std::u16string_view) {
    return false;
}

// Each case builds its dialog over this fixture's `state` and `boxes`, and the test reads
// `boxes.shown` afterwards.
class DialogKeys : public dialogtest::DialogStoreTest {
  protected:
    // The account-and-filter dialog of a connection with an account and all three rules
    // on, the keyboard in the edit of `rule`.
    Made FilterDialog(int rule) {
        runsetup::AccountSpec a;
        a.email = u"orders@shop.example";
        const int account = runsetup::AddAccount(state, a);
        const int id = AddConnection(state, u"Orders");
        // All three tags are set because an unticked rule leaves its edit disabled, and a disabled
        // edit cannot take the key.
        SetConnectionAccountFilter(state, id, account,
                                   MakeTag(u"SENDER", u"shop") + MakeTag(u"SUBJECT", u"Order") +
                                       MakeTag(u"IGNORE", u"Spam"));
        auto dialog =
            std::make_unique<ConnectionAccountDialog>(state, boxes, id, [] { return -1; });
        // Rule 0 is the sender list, 1 the subject list and 2 the ignore list, matching the three
        // cases below.
        QWidget* edit = dialog->ruleEdit(rule);
        return {std::move(dialog), edit};
    }

    // `name` labels failures through SCOPED_TRACE, and `make` builds a new dialog on each call
    // because every key closes the one it is sent to.
    struct Case {
        const char* name;
        std::function<Made(DialogKeys&)> make;
        // false: Escape only (OK needs more input, or writes the desktop autostart).
        bool enterAccepts;
    };

    static std::vector<Case> Cases() {
        // Complete fields, including the address, so OK on the account dialog has nothing to
        // complain about.
        const AccountFields account{1,         u"imap.shop.example",   993, u"orders",
                                    u"secret", u"orders@shop.example", true};
        return {
            {"name",
             [](DialogKeys& t) {
                 return Make<NameDialog>(&NameDialog::nameEdit, NameDialog::Kind::Create, t.state,
                                         t.boxes, u"Orders");
             },
             true},
            {"imap source",
             [](DialogKeys& t) {
                 return Make<ImapSourceDialog>(&ImapSourceDialog::folderEdit, t.state, t.boxes,
                                               u"Shop");
             },
             true},
            {"old messages",
             [](DialogKeys& t) {
                 return Make<OldMessagesDialog>(&OldMessagesDialog::folderEdit, t.state,
                                                OldMessages{2, u"Done"});
             },
             true},
            {"account",
             [account](DialogKeys& t) {
                 return Make<AccountDialog>(&AccountDialog::passwordEdit, t.state, t.boxes, NoDns,
                                            account);
             },
             true},
            {"excel info",
             [](DialogKeys& t) {
                 // The focus here is a check box rather than an edit, so Enter must accept from
                 // that widget too.
                 return Make<ExcelInfoDialog>(&ExcelInfoDialog::notAgainCheck, t.state, 0);
             },
             true},
            // Multi-line edits: Enter is OK there too, never a line break.
            {"target connect string",
             [](DialogKeys& t) {
                 // An empty Choosers, so no chooser is set.
                 auto dialog = std::make_unique<TargetDialog>(t.state, t.boxes, u"DSN=orders",
                                                              TargetDialog::Choosers{});
                 // Ticking manual entry first enables the connect edit; otherwise it could not
                 // take focus.
                 dialog->manualCheck()->setChecked(true);
                 QWidget* edit = dialog->connectEdit();
                 return Made{std::move(dialog), edit};
             },
             true},
            {"sender list", [](DialogKeys& t) { return t.FilterDialog(0); }, true},
            {"subject list", [](DialogKeys& t) { return t.FilterDialog(1); }, true},
            {"ignore list", [](DialogKeys& t) { return t.FilterDialog(2); }, true},
            {"detect server",
             [](DialogKeys& t) {
                 // With an empty address, OK would only ask for input, so this case is
                 // Escape-only.
                 return Make<DetectServerDialog>(&DetectServerDialog::addressEdit, t.state, t.boxes,
                                                 NoDns, u"");
             },
             false},
            {"timer setup",
             [](DialogKeys& t) {
                 auto dialog = std::make_unique<SetupTimer>(t.state, t.boxes);
                 // `minutesEdit()` returns a reference, hence the address-of.
                 QWidget* minutes = &dialog->minutesEdit();
                 return Made{std::move(dialog), minutes};
             },
             false},
        };
    }
};

TEST_F(DialogKeys, EscapeCancelsAndEnterIsOk) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Return and the keypad Enter are checked separately.
        for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            if (key != Qt::Key_Escape && !c.enterAccepts) {
                continue;
            }
            // Built anew for each key, since the previous key already closed the dialog.
            Made made = c.make(*this);
            // Shown first, because a hidden widget cannot take focus.
            made.dialog->show();
            made.focus->setFocus();
            QTest::keyClick(made.focus, key);
            EXPECT_EQ(made.dialog->result(),
                      key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted)
                << "key " << key;
            EXPECT_FALSE(made.dialog->isVisible()) << "key " << key;
            // No message box means OK passed without asking for more input.
            EXPECT_TRUE(boxes.shown.empty()) << "key " << key;
        }
    }
}

}  // namespace
