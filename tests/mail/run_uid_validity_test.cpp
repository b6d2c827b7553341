// A server that names no UIDVALIDITY (the real Dovecot behind a proxy in the test that
// leaves it out of SELECT and STATUS, and offers no UIDPLUS) and renumbers its folder
// between the run's session and the next: the session's UIDs may stand for other messages
// in the end steps after a stop, so they touch nothing there.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "core/config/config_setup.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

using fixtures::LineAction;
using fixtures::LineProxy;
using namespace std::chrono_literals;

class RunUidValidity : public MailRunTest {
  protected:
    static std::vector<int> Sorted(std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<int> RowOrders(const std::u16string& target) const {
        std::vector<int> orders;
        for (const auto& v : TargetColumn(target, u"order_no")) {
            orders.push_back(std::stoi(txt::ToUtf8(v)));
        }
        std::sort(orders.begin(), orders.end());
        return orders;
    }
    static std::vector<int> Range(int first, int count) {
        std::vector<int> v;
        for (int i = 0; i < count; ++i) {
            v.push_back(first + i);
        }
        return v;
    }
};

// What a server without UIDVALIDITY sends of Dovecot's lines.
void LeaveOutUidValidity(std::string& line) {
    static const std::regex code(R"(\[UIDVALIDITY \d+\] ?)");
    static const std::regex status(R"( ?UIDVALIDITY \d+)");
    static const std::regex copyUid(R"(\[COPYUID [^\]]*\] ?)");
    line = std::regex_replace(line, code, "");
    if (line.starts_with("* STATUS ")) {
        line = std::regex_replace(line, status, "");
    }
    line = std::regex_replace(line, copyUid, "");
    for (auto at = line.find(" UIDPLUS"); at != std::string::npos; at = line.find(" UIDPLUS")) {
        line.erase(at, 8);
    }
}

// The folder "Orders" holds twelve orders; the server offers "Orders2" with the same
// orders in another order under that name to the end steps' session, as a server that
// renumbered the folder would: its UID 1 is the fourth order. A stop while the first
// order's removal waits behind fetches asked for ahead (2 s each) leaves its removal to the
// end steps, which find no UIDVALIDITY and touch nothing: no message is removed without its
// row, in either folder. A completion run writes and removes every order once.
TEST_F(RunUidValidity, AStoppedRunOnARenumberingServerRemovesNoMessageWithoutItsRow) {
    struct Case {
        const char* name;
        int oldMsg;
        int first;
    };
    for (const Case& c : {Case{"delete", 1, 5101}, Case{"move", 2, 5201}}) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));
        }
        const auto box = NewMailbox();
        for (int order = c.first; order < c.first + 12; ++order) {
            Drop(box, order, {}, ".Orders");
        }
        std::vector<int> renumbered = {c.first + 3, c.first, c.first + 1, c.first + 2};
        for (int order = c.first + 4; order < c.first + 12; ++order) {
            renumbered.push_back(order);
        }
        for (const int order : renumbered) {
            Drop(box, order, {}, ".Orders2");
        }
        ASSERT_EQ(OrdersIn(box, u"Orders2"), renumbered);

        std::atomic<bool> slow{true};
        std::atomic<bool> signalled{false};
        std::atomic<bool> endSteps{false};  // the end steps' session is under way
        std::atomic<int> child{0};
        LineProxy proxy(
            Server().ImapPort(),
            [&](std::string& line) {
                LeaveOutUidValidity(line);
                return LineAction{
                    slow && line.find(" OK Fetch completed") != std::string::npos ? 2000ms : 0ms};
            },
            [&](std::string& line) {
                if (slow && (line.find(" UID STORE ") != std::string::npos ||
                             line.find(" UID COPY ") != std::string::npos)) {
                    while (child.load() == 0) {
                        std::this_thread::sleep_for(1ms);
                    }
                    if (!signalled.exchange(true)) {
                        ::kill(child.load(), SIGTERM);
                    }
                } else if (signalled && !endSteps && line.find(" LOGIN ") != std::string::npos) {
                    slow = false;
                    endSteps = true;
                } else if (endSteps && line.ends_with(" SELECT \"Orders\"")) {
                    line.insert(line.size() - 1, "2");
                }
                return LineAction{};
            });

        const std::u16string target = SqliteTarget(std::to_string(c.first) + ".db");
        runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, runsetup::kImap);
        a.server = u"127.0.0.1";
        a.port = proxy.Port();
        auto spec = Orders(runsetup::AddAccount(state_, a), target);
        spec.sourceFolder = u"Orders";
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);
        state_.configDatabase.Close();

        MarkLog();
        const std::vector<std::string> args = {"/silent", "/conid=" + std::to_string(id)};
        runsetup::Child run(txt::ToUtf8(ProgramPath()), args, Env());
        child = run.pid();
        const auto r = run.Wait();
        std::u16string log = RunLogText();
        ASSERT_TRUE(signalled.load()) << txt::ToUtf8(log);
        EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
        EXPECT_TRUE(endSteps.load()) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, 1)) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, UiText(1588) + u" Orders"), 1) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, UiText(1413)), 0) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersIn(box, u"Orders2"), renumbered) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersIn(box, u"Orders"), Range(c.first, 12)) << txt::ToUtf8(log);
        if (c.oldMsg == 2) {
            // The first order's COPY reached the server before the stop, or did not.
            const auto done = OrdersIn(box, u"Done");
            EXPECT_TRUE(done.empty() || done == Range(c.first, 1)) << txt::ToUtf8(log);
        }

        // The completion run: each order written and removed once.
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));
        }
        state_.configDatabase.Close();
        ASSERT_TRUE(endSteps.load());
        signalled = false;
        endSteps = false;
        MarkLog();
        const auto done = runsetup::RunChild(txt::ToUtf8(ProgramPath()), args, Env());
        log = RunLogText();
        EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, 12)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersIn(box, u"Orders"), std::vector<int>{});
        if (c.oldMsg == 2) {
            auto moved = Sorted(OrdersIn(box, u"Done"));
            moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
            EXPECT_EQ(moved, Range(c.first, 12));
        }
    }
}

}  // namespace
}  // namespace mailtest
