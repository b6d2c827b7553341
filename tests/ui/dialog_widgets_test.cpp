// The dialogs as windows, offscreen: what they open with, their tab order, and what OK
// and Cancel give.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/config/connection_store.h"
#include "mail/message_filter.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/data_sources.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/dialog_test_support.h"
#include "ui/dialogs/account/account_dialog.h"
#include "ui/dialogs/account/detect_server_dialog.h"
#include "ui/dialogs/connection/connection_account_dialog.h"
#include "ui/dialogs/connection/imap_source_dialog.h"
#include "ui/dialogs/connection/old_messages_dialog.h"
#include "ui/dialogs/table/table_dialog.h"
#include "ui/dialogs/target/excel_info_dialog.h"
#include "ui/dialogs/target/odbc_chooser_dialog.h"
#include "ui/dialogs/target/target_dialog.h"
#include "ui/dialogs/wizard/name_dialog.h"

namespace {

using dialogtest::WaitUntil;
using namespace std::chrono_literals;

// The widgets Tab reaches from `first`, in order, until it comes back.
std::vector<QWidget*> TabChain(QWidget* first) {
    // The chain starts with `first`, whether or not Tab can stop on it.
    std::vector<QWidget*> chain{first};
    // The focus chain is circular; the walk ends on returning to `first` or on a null link.
    for (QWidget* w = first->nextInFocusChain(); w && w != first; w = w->nextInFocusChain()) {
        // Only widgets Tab actually stops on count: Tab in their focus policy, enabled, and
        // visible within their window.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window())) {
            chain.push_back(w);
        }
    }
    return chain;
}

// `expected` appear in this order in the tab chain.
void ExpectTabOrder(const std::vector<QWidget*>& expected) {
    // The expected widgets only have to form a subsequence of the chain; other widgets may sit
    // between them.
    const auto chain = TabChain(expected.front());
    std::size_t at = 0;
    for (QWidget* w : chain) {
        if (at < expected.size() && w == expected[at]) {
            ++at;
        }
    }
    // `at` is the number of expected widgets matched in order, so the message points at the first
    // one out of place.
    EXPECT_EQ(at, expected.size()) << "tab order broken after widget " << at;
}

class DialogWidgets : public dialogtest::DialogStoreTest {
  protected:
    // "(none)" stands in for a box that never came, so a comparison fails with readable text
    // rather than indexing past the end.
    std::u16string Shown(std::size_t i = 0) const {
        return i < boxes.shown.size() ? boxes.shown[i].text : u"(none)";
    }
};

TEST_F(DialogWidgets, AccountDialog) {
    const AccountFields preset{4, u"pop.example.org", 995, u"max", u"pw", u"max@example.org", true};
    AccountDialog d(
        state, boxes, [](std::u16string_view) { return false; }, preset);
    d.show();
    // An unedited dialog gives back exactly the preset it was opened with.
    EXPECT_EQ(d.fields(), preset);
    ExpectTabOrder({d.serverTypeList(), d.serverEdit(), d.portEdit(), d.emailEdit(),
                    d.recipientCheck(), d.userEdit(), d.passwordEdit(), d.testButton(),
                    d.okButton(), d.cancelButton()});

    // Another server type sets its port; a port typed afterwards stays.
    d.serverTypeList()->setCurrentIndex(3);
    // setCurrentIndex does not emit `activated`, so the test emits it itself to run the dialog's
    // reaction to a chosen type.
    emit d.serverTypeList()->activated(3);
    EXPECT_EQ(d.portEdit()->text(), "110");
    d.serverTypeList()->setCurrentIndex(1);
    emit d.serverTypeList()->activated(1);
    EXPECT_EQ(d.portEdit()->text(), "993");
    // A port typed after choosing a type is what `fields()` reports.
    d.portEdit()->setText("1143");
    EXPECT_EQ(d.fields().port, 1143);

    // Server input is lower case.
    d.serverEdit()->setText("");
    d.serverEdit()->insert("IMAP.Example.ORG");
    // Emitting textEdited by hand runs the dialog's typing handler, which lower-cases the server.
    emit d.serverEdit()->textEdited(d.serverEdit()->text());
    EXPECT_EQ(d.serverEdit()->text(), "imap.example.org");

    // Without an address neither OK nor Test goes on.
    d.emailEdit()->clear();
    // With the address cleared, OK shows box 112 and Test shows a box captioned 113; the dialog
    // stays open and no test starts.
    d.okButton()->click();
    d.testButton()->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, UiText(112));
    EXPECT_EQ(boxes.shown[1].caption, UiText(113));
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.testRunning());

    // Test runs on a worker; its box comes on the UI thread; the dialog is usable again.
    d.emailEdit()->setText("max@example.org");
    // Test starts a worker; while it runs, OK is disabled and Cancel stays enabled.
    d.testButton()->click();
    EXPECT_TRUE(d.testRunning());
    EXPECT_FALSE(d.okButton()->isEnabled());
    EXPECT_TRUE(d.cancelButton()->isEnabled());
    // WaitUntil pumps the event loop so the worker's queued result reaches the UI thread.
    ASSERT_TRUE(WaitUntil([&] { return !d.testRunning(); }));
    // The third box, after the two above: text 121 followed by the server, already lower-cased by
    // the earlier edit.
    EXPECT_EQ(Shown(2), UiText(121) + u" imap.example.org");
    EXPECT_TRUE(d.okButton()->isEnabled());

    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(DialogWidgets, AccountDialogCancelWhileTesting) {
    // Keeps the host check blocked on the worker until the test lets it go.
    std::atomic<bool> release{false};
    auto d = std::make_unique<AccountDialog>(
        state, boxes,
        [&release](std::u16string_view) {
            while (!release) {
                std::this_thread::sleep_for(5ms);
            }
            return false;
        },
        AccountFields{1, u"imap.example.org", 993, u"u", u"p", u"a@example.org", false});
    d->show();
    d->testButton()->click();
    // Cancel is pressed while the worker is still blocked.
    d->cancelButton()->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // The dialog is destroyed before the worker is released; the sleep and processEvents give its
    // late result a chance to arrive, and no box may appear.
    d.reset();
    release = true;
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DialogWidgets, DetectServerDialog) {
    DetectServerDialog d(
        state, boxes, [](std::u16string_view h) { return h == u"pop.example.org"; }, u"");
    d.show();
    ExpectTabOrder({d.addressEdit(), d.okButton(), d.cancelButton()});
    // An address without "@" shows box 110 and starts no detection.
    d.addressEdit()->setText("maxexample.org");
    d.okButton()->click();
    EXPECT_EQ(Shown(), UiText(110));
    EXPECT_FALSE(d.detecting());

    d.addressEdit()->setText("Max@Example.org");
    d.okButton()->click();
    // While detection runs, the address edit shows text 114.
    EXPECT_EQ(d.addressEdit()->text(), Tx(114));
    ASSERT_TRUE(WaitUntil([&] { return d.result() == QDialog::Accepted; }));
    ASSERT_TRUE(d.detected().has_value());
    // The address is kept as typed, with its capitals.
    EXPECT_EQ(d.detected()->email, u"Max@Example.org");
    EXPECT_EQ(d.detected()->server, u"pop.example.org");
    EXPECT_EQ(d.detected()->port, 995);
}

TEST_F(DialogWidgets, DetectServerCancelEndsALongDetection) {
    std::atomic<bool> release{false};
    {
        // The inner scope destroys the dialog while its worker is still blocked.
        DetectServerDialog d(
            state, boxes,
            [&release](std::u16string_view) {
                while (!release) {
                    std::this_thread::sleep_for(5ms);
                }
                return false;
            },
            u"max@example.org");
        d.show();
        d.okButton()->click();
        EXPECT_TRUE(d.detecting());
        EXPECT_TRUE(d.cancelButton()->isEnabled());
        d.cancelButton()->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_FALSE(d.detected().has_value());
    }
    // The worker is released only after the dialog has gone; the test passes if nothing goes wrong
    // while it ends.
    release = true;
    std::this_thread::sleep_for(100ms);
    QCoreApplication::processEvents();
}

TEST_F(DialogWidgets, NameDialogs) {
    for (const auto kind : {NameDialog::Kind::Create, NameDialog::Kind::Rename}) {
        // Cleared per kind, so `Shown()` reads this kind's box.
        boxes.shown.clear();
        NameDialog d(kind, state, boxes, u"New connection 1");
        d.show();
        ExpectTabOrder({d.nameEdit(), d.okButton(), d.cancelButton()});
        EXPECT_EQ(d.nameEdit()->text(), "New connection 1");
        // A blank name is refused: box 176 when creating, 159 when renaming.
        d.nameEdit()->setText("   ");
        d.okButton()->click();
        EXPECT_EQ(Shown(), UiText(kind == NameDialog::Kind::Create ? 176 : 159));
        EXPECT_TRUE(d.isVisible());
        // "  Orders " is accepted and trimmed to "Orders".
        d.nameEdit()->setText("  Orders ");
        d.okButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.name(), u"Orders");
    }
    NameDialog cancelled(NameDialog::Kind::Create, state, boxes, u"x");
    cancelled.show();
    cancelled.cancelButton()->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(DialogWidgets, ConnectionAccountDialog) {
    runsetup::AccountSpec a;
    a.email = u"orders@shop.example";
    const int account = runsetup::AddAccount(state, a);
    const int id = AddConnection(state, u"Orders");
    ConnectionAccountDialog d(state, boxes, id, [] { return -1; });
    d.show();
    ExpectTabOrder({d.accountList(), d.addButton(), d.ruleCheck(0), d.ruleCheck(1), d.ruleCheck(2),
                    d.okButton(), d.cancelButton()});
    // A new connection: every rule off, no account chosen.
    EXPECT_EQ(d.accountList()->count(), 1);
    // A new connection has no account chosen, and a disabled rule shows "*".
    EXPECT_EQ(d.accountId(), -1);
    EXPECT_EQ(d.ruleEdit(0)->toPlainText(), "*");
    EXPECT_FALSE(d.ruleEdit(0)->isEnabled());
    // OK without an account shows box 551.
    d.okButton()->click();
    EXPECT_EQ(Shown(), UiText(551));

    d.accountList()->setCurrentIndex(0);
    // Ticking a rule enables its edit and clears the "*".
    d.ruleCheck(0)->click();
    EXPECT_TRUE(d.ruleEdit(0)->isEnabled());
    EXPECT_EQ(d.ruleEdit(0)->toPlainText(), "");
    // Surrounding blanks are kept in the stored value, and the unticked subject rule is stored as
    // "*".
    d.ruleEdit(0)->setPlainText(" shop@example.org ");
    d.ruleCheck(2)->click();
    d.ruleEdit(2)->setPlainText("Newsletter");
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    std::int32_t stored = 0;
    std::u16string filter;
    GetConnectionAccountFilter(state, id, stored, filter);
    EXPECT_EQ(stored, account);
    EXPECT_EQ(
        filter,
        u"<SENDER> shop@example.org </SENDER><SUBJECT>*</SUBJECT><IGNORE>Newsletter</IGNORE>");
}

// A list typed one item per line (Enter is OK, so the lines come pasted) is stored with
// ";" between the items, and the run side reads each item.
TEST_F(DialogWidgets, ConnectionAccountRulesTypedOnePerLine) {
    runsetup::AccountSpec a;
    a.email = u"orders@shop.example";
    const int account = runsetup::AddAccount(state, a);
    const int id = AddConnection(state, u"Orders");
    // An empty filter is stored first; the call returns 1.
    ASSERT_EQ(SetConnectionAccountFilter(state, id, account, u""), 1);
    ConnectionAccountDialog d(state, boxes, id, [] { return -1; });
    d.show();
    // Space toggles a check box the way a click does.
    QTest::keyClick(d.ruleCheck(0), Qt::Key_Space);
    QTest::keyClick(d.ruleCheck(2), Qt::Key_Space);
    d.ruleEdit(0)->insertPlainText("shop@example.org\n news@example.org \r\n\n");
    // "Test;\nSpam" becomes "Test;Spam": a line that already ends in ";" gets no second one.
    d.ruleEdit(2)->insertPlainText("Test;\nSpam");
    d.ruleEdit(0)->setFocus();
    // Return in a multi-line edit accepts the dialog rather than adding a line.
    QTest::keyClick(d.ruleEdit(0), Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    std::int32_t stored = 0;
    std::u16string filter;
    GetConnectionAccountFilter(state, id, stored, filter);
    EXPECT_EQ(filter,
              u"<SENDER>shop@example.org; news@example.org </SENDER><SUBJECT>*</SUBJECT>"
              u"<IGNORE>Test;Spam</IGNORE>");
    // Reading the stored filter back gives the items without their surrounding blanks.
    const FilterLists lists = ReadFilterLists(filter);
    EXPECT_EQ(lists.sender,
              (std::vector<std::u16string>{u"shop@example.org", u"news@example.org"}));
    EXPECT_EQ(lists.ignore, (std::vector<std::u16string>{u"Test", u"Spam"}));
}

TEST_F(DialogWidgets, ConnectionAccountWithoutAccountsAddsOneAtOnce) {
    const int id = AddConnection(state, u"Orders");
    int added = -1;
    // Called by the dialog because no account exists yet; it adds one and returns its id.
    ConnectionAccountDialog d(state, boxes, id, [&] {
        runsetup::AccountSpec a;
        a.email = u"new@shop.example";
        added = runsetup::AddAccount(state, a);
        return added;
    });
    // The dialog is disabled until the account has been added, which happens only once the event
    // loop runs after show().
    EXPECT_FALSE(d.isEnabled());
    d.show();
    ASSERT_TRUE(WaitUntil([&] { return d.isEnabled(); }, 5s));
    EXPECT_GT(added, 0);
    EXPECT_EQ(d.accountId(), added);
    d.cancelButton()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    std::int32_t stored = 0;
    std::u16string filter;
    GetConnectionAccountFilter(state, id, stored, filter);
    // Cancel stores nothing, so the connection's account stays -1.
    EXPECT_EQ(stored, -1);
}

TEST_F(DialogWidgets, ImapSourceDialog) {
    {
        ImapSourceDialog d(state, boxes, u"Shop");
        d.show();
        ExpectTabOrder({d.folderEdit(), d.defaultButton(), d.okButton(), d.cancelButton()});
        // "  Shop/Orders " is accepted trimmed.
        d.folderEdit()->setText("  Shop/Orders ");
        d.okButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.folder(), u"Shop/Orders");
    }
    ImapSourceDialog d(state, boxes, u"Shop");
    d.show();
    // The default button accepts with an empty folder.
    d.defaultButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.folder(), u"");
}

TEST_F(DialogWidgets, OldMessagesDialog) {
    // Mode 2 is opened with a folder, so the folder edit starts enabled and filled.
    OldMessagesDialog d(state, {2, u"Done"});
    d.show();
    EXPECT_TRUE(d.modeButton(2)->isChecked());
    EXPECT_TRUE(d.folderEdit()->isEnabled());
    EXPECT_EQ(d.folderEdit()->text(), "Done");
    ExpectTabOrder({d.modeButton(2), d.folderEdit(), d.okButton(), d.cancelButton()});
    // Mode 1 disables the folder edit and empties it.
    d.modeButton(1)->click();
    EXPECT_FALSE(d.folderEdit()->isEnabled());
    EXPECT_EQ(d.folderEdit()->text(), "");
    d.modeButton(2)->click();
    d.folderEdit()->setText(" Archive ");
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The choice holds mode 2 and the trimmed folder.
    EXPECT_EQ(d.choice(), (OldMessages{2, u"Archive"}));
}

TEST_F(DialogWidgets, TargetDialog) {
    const std::string file = data.File("shop.db");
    runsetup::CreateOrdersTable(fixtures::SqliteConnectString(file), false);
    std::optional<std::u16string> chosenFile;
    std::optional<DataSourceChoice> chosenSource;
    std::vector<std::u16string> opened;
    TargetDialog::Choosers choosers;
    // An empty optional from a chooser stands for a cancelled choice.
    choosers.sqliteFile = [&] { return chosenFile; };
    choosers.excelFile = [] { return std::optional<std::u16string>(u"/x.xlsx"); };
    choosers.dataSource = [&] { return chosenSource; };
    choosers.openAddress = [&](const std::u16string& a) { opened.push_back(a); };
    // An empty connect string opens the dialog for a new connection.
    TargetDialog d(state, boxes, u"", choosers);
    d.show();
    // A new connection: nothing to keep; the string is read-only until asked for.
    EXPECT_FALSE(d.keepCheck()->isEnabled());
    EXPECT_FALSE(d.connectEdit()->isEnabled());
    EXPECT_TRUE(d.page()->toPlainText().contains(Tx(1522)));
    ExpectTabOrder({d.manualCheck(), d.testButton(), d.okButton(), d.cancelButton()});
    d.manualCheck()->click();
    EXPECT_TRUE(d.connectEdit()->isEnabled());
    // The connect edit joins the tab chain only once manual entry enables it.
    ExpectTabOrder({d.manualCheck(), d.connectEdit(), d.testButton(), d.okButton()});

    // Cancelled choices change nothing.
    d.OpenLink("http://zarvindo.invalid/access");
    d.OpenLink("http://zarvindo.invalid/odbc");
    EXPECT_EQ(d.connectString(), u"");
    // No Excel driver here: said so.
    d.OpenLink("http://zarvindo.invalid/excel");
    EXPECT_EQ(Shown(), UiText(1520));
    // A path that cannot stand in a connect string.
    chosenFile = u"/tmp/a;LoadExt=/tmp/x.so";
    d.OpenLink("http://zarvindo.invalid/access");
    EXPECT_EQ(Shown(1), UiText(1521));
    EXPECT_EQ(d.connectString(), u"");
    // A data source, then the SQLite file.
    chosenSource = DataSourceChoice{u"orders", u"", u"max", u""};
    d.OpenLink("http://zarvindo.invalid/odbc");
    EXPECT_EQ(d.connectString(), u"DSN=orders;UID=max");
    chosenFile = txt::FromUtf8(file);
    d.OpenLink("http://zarvindo.invalid/access");
    EXPECT_EQ(d.connectString(), u"DRIVER={SQLite3};Database=" + *chosenFile + u";NoCreat=1");
    // Other links open in the browser.
    d.OpenLink("https://www.plovex.com/help/");
    EXPECT_EQ(opened, std::vector<std::u16string>{u"https://www.plovex.com/help/"});

    // The test runs on a worker; box 241 reports success, and the edit is enabled again
    // afterwards.
    d.testButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !d.testRunning(); }));
    EXPECT_EQ(boxes.shown.back().text, UiText(241));
    EXPECT_TRUE(d.connectEdit()->isEnabled());
    // A file of zeros chosen in its place is not said to open; then the database again.
    fixtures::WriteFileBytes(data.File("zeros.db"), std::string(8192, '\0'));
    chosenFile = txt::FromUtf8(data.File("zeros.db"));
    d.OpenLink("http://zarvindo.invalid/access");
    d.testButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !d.testRunning(); }));
    EXPECT_TRUE(txt::StartsWith(boxes.shown.back().text, UiText(1437) + u" "))
        << txt::ToUtf8(boxes.shown.back().text);
    EXPECT_EQ(boxes.shown.back().caption, UiText(240));
    chosenFile = txt::FromUtf8(file);
    d.OpenLink("http://zarvindo.invalid/access");
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // A new connection has no table to keep.
    EXPECT_FALSE(d.keepTable());
}

// A PostgreSQL password with "+" chosen in the data-source chooser logs in to a server that
// checks it: the dialog writes it so that psqlODBC does not decode it (unbraced, the "+"
// became a blank and the login failed).
TEST_F(DialogWidgets, TargetDialogPasswordWithPlusLogsIn) {
    // The server's settings make password login fail for a wrong password.
    auto& pg = fixtures::PostgresServer::Shared();
    const std::u16string password = u"Secret+Pass99";
    const std::u16string user = txt::FromUtf8(fixtures::kPasswordUser);
    {
        odbc::Connection db;
        db.Connect(pg.ConnectString());
        // The role is dropped and created again, so each run starts with this password.
        db.Execute(u"DROP ROLE IF EXISTS " + user);
        db.Execute(u"CREATE ROLE " + user + u" LOGIN PASSWORD '" + password + u"'");
    }
    const std::string userIni = data.File("odbc.ini");
    // A user DSN named "shop" in a file of the test's own; ScopedEnv points ODBCINI at it for this
    // scope only.
    std::ofstream(userIni) << "[shop]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort="
                           << pg.port() << "\nDatabase=postgres\nSSLmode=disable\n";
    fixtures::ScopedEnv odbcIni("ODBCINI", userIni);

    TargetDialog::Choosers choosers;
    choosers.dataSource = [&]() -> std::optional<DataSourceChoice> {
        // The real chooser over the installed data sources with no driver list, driven without
        // being shown.
        OdbcChooserDialog chooser(state, boxes, odbc::DataSources(), {});
        const auto rows = chooser.sourceList()->findItems("shop", Qt::MatchStartsWith);
        // No "shop" entry means the data source was not found, treated like a cancelled choice.
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        chooser.sourceList()->setCurrentItem(rows.front());
        chooser.userEdit()->setText(Qs(user));
        chooser.passwordEdit()->setText(Qs(password));
        chooser.okButton()->click();
        return chooser.choice();
    };
    TargetDialog d(state, boxes, u"", choosers);
    d.OpenLink("http://zarvindo.invalid/odbc");
    // The password is written in braces, exactly as typed.
    EXPECT_EQ(d.connectString(), u"DSN=shop;UID=" + user + u";PWD={Secret+Pass99}");
    d.testButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !d.testRunning(); }));
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(txt::ToUtf8(boxes.shown.back().text), txt::ToUtf8(UiText(241)));

    // Written as before, the driver sends "Secret Pass99": refused, and no form shown.
    const DialogMessage refused =
        TestOdbcTarget(u"DSN=shop;UID=" + user + u";PWD=Secret+Pass99", state);
    EXPECT_EQ(refused.caption, UiText(240));
    EXPECT_TRUE(txt::Contains(refused.text, u"password authentication failed"))
        << txt::ToUtf8(refused.text);
    for (const char16_t* form : {u"Secret+Pass99", u"Secret Pass99"}) {
        EXPECT_FALSE(txt::Contains(refused.text, form)) << txt::ToUtf8(refused.text);
    }
}

TEST_F(DialogWidgets, TargetDialogWithAStoredTarget) {
    // A stored target makes the keep check usable.
    TargetDialog d(state, boxes, u"DSN=orders", {});
    d.show();
    EXPECT_TRUE(d.keepCheck()->isEnabled());
    EXPECT_EQ(d.connectString(), u"DSN=orders");
    d.keepCheck()->click();
    d.cancelButton()->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(DialogWidgets, OdbcChooser) {
    // Two data sources and two drivers to choose between.
    OdbcChooserDialog d(state, boxes,
                        {{u"orders", u"SQLite3", false}, {u"crm", u"PostgreSQL", true}},
                        {u"SQLite3", u"PostgreSQL Unicode"});
    d.show();
    ExpectTabOrder({d.sourceList(), d.driverList(), d.userEdit(), d.passwordEdit(), d.okButton(),
                    d.cancelButton()});
    EXPECT_EQ(d.sourceList()->count(), 2);
    // OK with nothing chosen shows box 1536.
    d.okButton()->click();
    EXPECT_EQ(Shown(), UiText(1536));
    d.sourceList()->setCurrentRow(1);
    d.driverList()->setCurrentRow(1);
    // Choosing a driver clears the data-source selection; the two are alternatives.
    EXPECT_TRUE(d.sourceList()->selectedItems().isEmpty());
    d.sourceList()->setCurrentRow(0);
    d.userEdit()->setText("max");
    d.passwordEdit()->setText("pw");
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const DataSourceChoice c = d.choice();
    EXPECT_EQ(c.dataSource, u"orders");
    // With a data source chosen, the choice carries no driver.
    EXPECT_EQ(c.driver, u"");
    EXPECT_EQ(c.password, u"pw");
}

TEST_F(DialogWidgets, ExcelInfo) {
    for (int variant : {0, 1}) {
        ExcelInfoDialog d(state, variant);
        d.show();
        // Variant 0 uses title 417 and text 420; variant 1 uses 509 and 511.
        EXPECT_EQ(d.windowTitle(), Tx(variant == 0 ? 417 : 509));
        EXPECT_TRUE(d.page()->toPlainText().contains(Tx(variant == 0 ? 420 : 511)));
        ExpectTabOrder({d.notAgainCheck(), d.okButton()});
        d.notAgainCheck()->click();
        d.okButton()->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(d.doNotShowAgain());
    }
}

TEST_F(DialogWidgets, TableDialog) {
    const std::string file = data.File("shop.db");
    const std::u16string cs =
        runsetup::CreateOrdersTable(fixtures::SqliteConnectString(file), false);
    {
        odbc::Connection db;
        db.Connect(cs);
        // A second table with a single column, to switch to below.
        db.Execute(u"CREATE TABLE orders_old (a INTEGER)");
    }
    int infos = 0;
    // The stored name is "ORDERS", yet the dialog reports the listed "orders"; the counted
    // callback is not checked here.
    TableDialog d(state, boxes, cs, u"ORDERS", u"", [&] { ++infos; });
    d.show();
    // The Excel button stays hidden for this target.
    EXPECT_FALSE(d.excelButton()->isVisibleTo(&d));
    // The table list loads on a worker.
    ASSERT_TRUE(WaitUntil([&] { return !d.loading(); }));
    ExpectTabOrder(
        {d.tableList(), d.reloadButton(), d.columnList(), d.okButton(), d.cancelButton()});
    EXPECT_EQ(d.table(), u"orders");
    // The key and the seven order columns.
    EXPECT_EQ(d.columnList()->topLevelItemCount(), 8);
    EXPECT_EQ(d.fields().size(), 8u);
    EXPECT_EQ(d.columnList()->topLevelItem(1)->text(0), "order_no");

    d.tableList()->setCurrentIndex(d.tableList()->findText("orders_old"));
    // Emitted by hand, as setCurrentIndex does not emit it; this starts loading the other table's
    // columns with OK disabled.
    emit d.tableList()->activated(d.tableList()->currentIndex());
    EXPECT_TRUE(d.loading());
    EXPECT_FALSE(d.okButton()->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return !d.loading(); }));
    // "orders_old" has its one column.
    EXPECT_EQ(d.fields().size(), 1u);
    d.okButton()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.table(), u"orders_old");
}

// No table list: OK says so and ends with kTablesUnread. A target that has no tables
// is read, and OK takes the empty choice.
TEST_F(DialogWidgets, TableDialogWithoutATableList) {
    const std::string empty = data.File("empty.db");
    {
        odbc::Connection db;
        // Connecting once creates an empty database for the second case.
        db.Connect(fixtures::SqliteConnectString(empty));
    }
    const struct {
        std::u16string connectString;
        bool read;
    } cases[] = {
        {u"DRIVER={SQLite3};Database=/nonexistent/x.db;NoCreat=1", false},
        {fixtures::SqliteConnectString(empty) + u";NoCreat=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.connectString));
        boxes.shown.clear();
        TableDialog d(state, boxes, c.connectString, u"orders", u"", {});
        d.show();
        ASSERT_TRUE(WaitUntil([&] { return !d.loading(); }));
        EXPECT_EQ(d.tableList()->count(), 0);
        EXPECT_EQ(d.table(), u"");
        // `tablesRead()` tells an unreadable list from an empty one.
        EXPECT_EQ(d.tablesRead(), c.read);
        d.okButton()->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), c.read ? QDialog::Accepted : TableDialog::kTablesUnread);
        // Only the unread list shows a box, 1546.
        EXPECT_EQ(Shown(), c.read ? u"(none)" : UiText(1546));
        EXPECT_TRUE(d.fields().empty());
    }
}

}  // namespace
