// Workers that cannot be started, as on a system that has no threads left: the task says
// so in the "Process could not be started!" box and its dialog goes on as before; the
// program does not end.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "tests/fixtures/odbc_env.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/dialog_test_support.h"
#include "ui/dialogs/account/account_dialog.h"
#include "ui/dialogs/account/detect_server_dialog.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/table/table_dialog.h"

namespace {

using dialogtest::WaitUntil;

class WorkerStart : public dialogtest::DialogStoreTest {
  protected:
    void TearDown() override {
        FailWorkerStartsForTest(0);
        dialogtest::DialogStoreTest::TearDown();
    }
    void ExpectNotStartedBox(const std::u16string& caption) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, u"Process could not be started!");
        EXPECT_EQ(boxes.shown[0].caption, caption);
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Error);
        boxes.shown.clear();
    }
};

TEST_F(WorkerStart, TheAccountTestSaysSoAndCanBeStartedAgain) {
    AccountDialog d(
        state, boxes, [](std::u16string_view) { return false; },
        AccountFields{1, u"imap.example.org", 993, u"u", u"p", u"a@example.org", false});
    d.show();
    FailWorkerStartsForTest(1);
    d.testButton()->click();
    ExpectNotStartedBox(u"Test Email Account");
    EXPECT_FALSE(d.testRunning());
    EXPECT_TRUE(d.okButton()->isEnabled());
    EXPECT_TRUE(d.testButton()->isEnabled());

    d.testButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return !d.testRunning(); }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, UiText(121) + u" imap.example.org");
}

TEST_F(WorkerStart, TheServerDetectionSaysSoAndStaysOpen) {
    DetectServerDialog d(
        state, boxes, [](std::u16string_view h) { return h == u"imap.example.org"; }, u"");
    d.show();
    d.addressEdit()->setText("max@example.org");
    FailWorkerStartsForTest(1);
    d.okButton()->click();
    ExpectNotStartedBox(u"Detect Server");
    EXPECT_FALSE(d.detecting());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.addressEdit()->text(), "max@example.org");
    EXPECT_TRUE(d.okButton()->isEnabled());

    d.okButton()->click();
    ASSERT_TRUE(WaitUntil([&] { return d.result() == QDialog::Accepted; }));
    ASSERT_TRUE(d.detected().has_value());
    EXPECT_EQ(d.detected()->server, u"imap.example.org");
}

// The table list cannot be read without its worker: the dialog says so, stays usable,
// and OK ends as for a target whose tables could not be read (nothing stored).
TEST_F(WorkerStart, TheTableDialogSaysSoAndKeepsTheStoredTable) {
    const std::u16string cs =
        runsetup::CreateOrdersTable(fixtures::SqliteConnectString(data.File("shop.db")), false);
    FailWorkerStartsForTest(1);
    TableDialog d(state, boxes, cs, u"orders", u"", {});
    d.show();
    ExpectNotStartedBox(UiText(248));
    EXPECT_FALSE(d.loading());
    EXPECT_FALSE(d.tablesRead());
    ASSERT_TRUE(d.okButton()->isEnabled());
    d.okButton()->click();
    EXPECT_EQ(d.result(), TableDialog::kTablesUnread);
}

}  // namespace
