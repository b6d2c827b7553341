// A target SQLite database that another program holds locked while a run writes: the run
// waits at most the lock-wait setting, says so in one line, goes on with the next
// connection, and a later run writes the messages that stayed on the server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "mail/message_store.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/transaction.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

class LockedTarget : public MailRunTest {
  protected:
    // Files below the attachment folder; no folder there may be left empty.
    int SavedInvoices() const {
        int files = 0;
        for (const auto& e :
             std::filesystem::recursive_directory_iterator(txt::ToUtf8(state_.attachmentFolder))) {
            if (e.is_regular_file()) {
                ++files;
            } else if (e.is_directory()) {
                EXPECT_FALSE(std::filesystem::is_empty(e.path())) << e.path();
            }
        }
        return files;
    }
};

TEST_F(LockedTarget, RunWaitsABoundedTimeAndGoesOn) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"TARGETLOCKWAIT", u"2"));
    state_.targetLockWaitSec = 2;  // as the next start reads it
    const auto lockedBox = NewMailbox();
    const auto freeBox = NewMailbox();
    runsetup::MailOptions withInvoice;
    withInvoice.invoice = true;
    for (int order = 1901; order <= 1903; ++order) {
        Drop(lockedBox, order, withInvoice);
    }
    Drop(freeBox, 1904);
    const std::u16string lockedTarget = SqliteTarget("locked.db");
    {
        odbc::Connection db;
        db.Connect(lockedTarget);
        db.Execute(u"ALTER TABLE orders ADD COLUMN invoice_file VARCHAR(255)");
    }
    const std::u16string freeTarget = SqliteTarget("free.db");
    auto locked = Orders(AddAccount(lockedBox, runsetup::kImap), lockedTarget);
    locked.name = u"A locked";
    locked.oldMsg = 1;
    locked.fields.push_back({u"invoice_file", u"", 3101, 12, 255});  // saves the invoice
    AddConnection(locked);
    auto free = Orders(AddAccount(freeBox, runsetup::kPop3), freeTarget);
    free.name = u"B free";
    AddConnection(free);

    {
        // Another writer holds the database: an open write transaction.
        odbc::Connection other;
        other.Connect(lockedTarget);
        odbc::Transaction writing(other);
        other.Execute(u"INSERT INTO orders (order_no) VALUES ('other')");

        const auto start = std::chrono::steady_clock::now();
        Run();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::u16string log = RunLogText();
        EXPECT_LT(took, 30.0) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, std::u16string(kTargetLocked)), 1) << txt::ToUtf8(log);
        EXPECT_EQ(state_.runFailures, 1);
        EXPECT_EQ(TargetCount(freeTarget), 1) << txt::ToUtf8(log);
        EXPECT_EQ(ImapCount(lockedBox), 3) << "nothing was deleted from the server";
        EXPECT_EQ(SavedInvoices(), 0) << "the failed attempt left its attachment file";
    }

    // The lock is gone: the next run writes all three.
    Run();
    EXPECT_EQ(TargetColumn(lockedTarget, u"order_no"),
              (std::vector<std::u16string>{u"1901", u"1902", u"1903"}))
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(ImapCount(lockedBox), 0);
    EXPECT_EQ(SavedInvoices(), 3);
    EXPECT_EQ(state_.runFailures, 0);
}

}  // namespace
}  // namespace mailtest
