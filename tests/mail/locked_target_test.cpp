// A target SQLite database that another program holds locked while a run writes: the run
// waits at most the lock-wait setting, says so in one line, goes on with the next
// connection, and a later run writes the messages that stayed on the server.
#include <gtest/gtest.h>

#include <chrono>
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

class LockedTarget : public MailRunTest {};

TEST_F(LockedTarget, RunWaitsABoundedTimeAndGoesOn) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"TARGETLOCKWAIT", u"2"));
    state_.targetLockWaitSec = 2;  // as the next start reads it
    const auto lockedBox = NewMailbox();
    const auto freeBox = NewMailbox();
    for (int order = 1901; order <= 1903; ++order) {
        Drop(lockedBox, order);
    }
    Drop(freeBox, 1904);
    const std::u16string lockedTarget = SqliteTarget("locked.db");
    const std::u16string freeTarget = SqliteTarget("free.db");
    auto locked = Orders(AddAccount(lockedBox, runsetup::kImap), lockedTarget);
    locked.name = u"A locked";
    locked.oldMsg = 1;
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
    }

    // The lock is gone: the next run writes all three.
    Run();
    EXPECT_EQ(TargetColumn(lockedTarget, u"order_no"),
              (std::vector<std::u16string>{u"1901", u"1902", u"1903"}))
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(ImapCount(lockedBox), 0);
    EXPECT_EQ(state_.runFailures, 0);
}

}  // namespace
}  // namespace mailtest
