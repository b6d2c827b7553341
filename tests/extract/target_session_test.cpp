// The steps of one connection of a run on its target: the field-list refresh, the target
// test and the inserts share one wait for a locked SQLite file, the wait is logged when it
// begins, and a target whose connect failed is not connected to again.
#include "extract/target_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/state/window_ports.h"
#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "extract/target_database.h"
#include "extract/value_extraction.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "tests/extract/extract_support.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_dir.h"

namespace extract_test {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, which never runs backwards, so a change of the wall clock cannot
// skew the timing checks below.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The log list of the window: when each line arrived.
class TimedLog : public LogList {
  public:
    // Stamps each line with its arrival time under the mutex, so Times may read while lines come
    // in; answers the new line's index, 0 for the first.
    int AddLine(const std::u16string& line) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(Clock::now(), line);
        return static_cast<int>(lines_.size()) - 1;
    }
    void DeleteFirst() override {}
    void EnsureVisible(int) override {}
    // When lines beginning with `text` (after their "HH:MM:SS " time) arrived.
    std::vector<Clock::time_point> Times(const std::u16string& text) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Clock::time_point> times;
        for (const auto& [when, line] : lines_) {
            // The 9-character time prefix is cut off before matching, so a line of 9 characters or
            // fewer never matches.
            if (line.size() > kTimeLength && txt::StartsWith(line.substr(kTimeLength), text)) {
                times.push_back(when);
            }
        }
        return times;
    }

  private:
    static constexpr std::size_t kTimeLength = 9;
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, std::u16string>> lines_;
};

class TargetSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        cs_ = fixtures::SqliteConnectString(dir_.File("orders.db"));
        odbc::Connection db;
        db.Connect(cs_);
        db.Execute(u"CREATE TABLE orders (order_no VARCHAR(20) NOT NULL)");
        state_.logList = &list_;
    }
    // Members are destroyed in reverse order, so list_ dies before state_; the pointer is cleared
    // first so state_ never points at a destroyed list.
    void TearDown() override { state_.logList = nullptr; }

    // A context that writes "Order: <n>" into order_no, ready for InsertRow.
    void Prepare(DBFieldsContext& ctx, const std::u16string& order) {
        ReadFieldDefinitions(ctx, WriteFields(), state_);
        ctx.connectString = cs_;
        ctx.tableName = u"orders";
        ctx.keepTargetOpen = true;
        // ASSERT_TRUE only returns from this helper; a test calling it goes on after a failed
        // extraction.
        ASSERT_TRUE(ExtractFieldValues(ctx, u"Order: " + order + u"\n"));
    }
    // One label field turned into definitions text, so Prepare and BuildSyncedFields read the same
    // field list.
    static std::u16string WriteFields() {
        DBFieldsContext ctx;
        ctx.AppendField(TextField(u"order_no", u"Order:"));
        return WriteFieldDefinitions(ctx);
    }
    std::int64_t Rows() {
        odbc::Connection db;
        db.Connect(cs_);
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT COUNT(*) FROM orders");
        st.Fetch();
        return st.GetInt(1).value_or(-1);
    }

    fixtures::TempDir dir_{"zvsession"};
    std::u16string cs_;
    CAppState state_;
    // log_ is built from state_, so state_ must stay declared above it.
    LogCapture log_{state_};
    TimedLog list_;
};

TEST_F(TargetSessionTest, ALockedFileIsWaitedForOnceAndTheWaitIsLogged) {
    // With a 6 s budget the session must last at least 5 s but under 11 s; three steps each
    // waiting in full would take about 18 s.
    state_.targetLockWaitSec = 6;
    DBFieldsContext ctx;
    Prepare(ctx, u"7");
    odbc::Connection holder;
    holder.Connect(cs_);
    // The holder keeps the file locked until its ROLLBACK at the end of the test.
    holder.Execute(u"BEGIN EXCLUSIVE");

    const auto start = Clock::now();
    {
        const TargetSessionScope session(state_);
        EXPECT_FALSE(BuildSyncedFields(WriteFields(), cs_, u"orders", state_, true));
        // How much of the shared wait the refresh left decides whether this connect fails, so both
        // outcomes pass.
        try {
            odbc::Connection test;
            ConnectRunTarget(test, cs_, state_);  // as the target test
        } catch (const odbc::Error&) {
            // The wait may be spent already.
        }
        EXPECT_FALSE(InsertRow(ctx, state_));
        EXPECT_EQ(state_.targetStop, TargetStop::Locked);

        // The wait is spent: nothing of this session waits again.
        const auto spent = Clock::now();
        odbc::Connection again;
        // Once the wait is spent, a further connect must fail at once, within half a second.
        EXPECT_THROW(ConnectRunTarget(again, cs_, state_), odbc::Error);
        EXPECT_LT(SecondsSince(spent), 0.5);
    }
    const double took = SecondsSince(start);
    EXPECT_GE(took, 5.0);
    EXPECT_LT(took, 6.0 + 5.0) << "the steps waited on their own";

    const auto waits = list_.Times(UiText(1470));
    ASSERT_EQ(waits.size(), 1u) << U8(log_.All());
    // Exactly one wait line, arriving under 4.5 s after the start, while the wait itself took 5 s
    // or more: the line is logged as the wait begins.
    EXPECT_LT(std::chrono::duration<double>(waits[0] - start).count(), 4.5);
    holder.Execute(u"ROLLBACK");
    // With the lock gone, zero rows shows the failed insert wrote nothing.
    EXPECT_EQ(Rows(), 0);
}

TEST_F(TargetSessionTest, ALockThatEndsInTimeLetsTheRowIn) {
    // The lock lasts about 5 s, well inside the 15 s budget.
    state_.targetLockWaitSec = 15;
    DBFieldsContext ctx;
    Prepare(ctx, u"8");
    odbc::Connection holder;
    holder.Connect(cs_);
    holder.Execute(u"BEGIN EXCLUSIVE");
    // holder is taken by reference; the join below keeps it alive until the thread has rolled
    // back.
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        holder.Execute(u"ROLLBACK");
    });
    {
        const TargetSessionScope session(state_);
        // Cleared here so the check after the insert shows that the insert itself set no stop.
        state_.targetStop = TargetStop::None;
        EXPECT_TRUE(InsertRow(ctx, state_)) << U8(log_.All());
        EXPECT_EQ(state_.targetStop, TargetStop::None);
        // Closed before the scope ends and before Rows reads the file.
        ctx.database.Close();
    }
    release.join();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(list_.Times(UiText(1470)).size(), 1u) << U8(log_.All());
    // One wait line is logged, and the text of UiText(1420) appears nowhere in the log.
    EXPECT_FALSE(txt::Contains(log_.All(), UiText(1420))) << U8(log_.All());
}

TEST_F(TargetSessionTest, AConnectThatFailedIsNotTriedAgainInTheSession) {
    // The server accepts and then only waits for the client to close, so a connect can end only by
    // its timeout.
    fixtures::ScriptedServer silent([](fixtures::ServerConnection& c) { c.WaitForClose(); },
                                    std::nullopt, 120000);
    const std::u16string pg = txt::FromUtf8(
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(silent.Port()) +
        ";Database=orders;Uid=max");
    state_.targetConnectSec = 2;
    std::u16string first;
    {
        const TargetSessionScope session(state_);
        auto start = Clock::now();
        odbc::Connection c;
        try {
            ConnectRunTarget(c, pg, state_);
            ADD_FAILURE() << "connected";
        } catch (const odbc::Error& e) {
            first = e.text();
        }
        // At least 1.5 s of the 2 s connect budget shows the first attempt really waited on the
        // server.
        EXPECT_GE(SecondsSince(start), 1.5);
        start = Clock::now();
        try {
            ConnectRunTarget(c, pg, state_);
            ADD_FAILURE() << "connected";
        } catch (const odbc::Error& e) {
            // The second attempt in the session gives back the first error's text, within half a
            // second.
            EXPECT_EQ(U8(e.text()), U8(first));
        }
        EXPECT_LT(SecondsSince(start), 0.5);
    }
    // Only one connection reached the server during the session.
    EXPECT_EQ(silent.Connections(), 1);
    // Outside a session every connect tries again.
    odbc::Connection c;
    EXPECT_THROW(ConnectRunTarget(c, pg, state_), odbc::Error);
    EXPECT_EQ(silent.Connections(), 2);
}

}  // namespace
}  // namespace extract_test
