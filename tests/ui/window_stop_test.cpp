// The window's Stop button and closing the window during a run on a slow server (the real
// Dovecot behind a proxy that takes 2 s for every FETCH reply, eight fetches asked for
// ahead): the window shows at once that it is stopping, and the run ends within about one
// reply after the message at hand, which is written and deleted; the next run writes the
// rest, each once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/texts/ui_text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/window_fixture.h"
#include "ui/widgets/image_button.h"

namespace uitest {
namespace {

using namespace std::chrono_literals;

// Messages in the mailbox's INBOX: the files of its Maildir.
long InboxCount(const fixtures::MailAccount& box) {
    long n = 0;
    for (const char* sub : {"/new", "/cur"}) {
        for (const auto& e : std::filesystem::directory_iterator(box.maildir + sub)) {
            n += e.is_regular_file() ? 1 : 0;
        }
    }
    return n;
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Twelve orders from `first` on in `box`, read through the proxy at `port` into an SQLite
// table of its own, deleted when written (`oldMsg` 1) or left (0): the connection; the order
// numbers in `all`.
struct OrdersConnection {
    int id = 0;
    std::u16string target;
};
OrdersConnection AddOrdersThroughProxy(CAppState& state, fixtures::DovecotServer& server,
                                       const fixtures::MailAccount& box, int port,
                                       const std::filesystem::path& database, int first,
                                       std::vector<int>& all, int oldMsg = 1) {
    for (int n = first; n < first + 12; ++n) {
        server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(n)));
        all.push_back(runsetup::SampleOrder(n).number);
    }
    runsetup::AccountSpec account = runsetup::MailboxAccount(server, box, runsetup::kImap);
    account.server = u"127.0.0.1";
    account.port = port;
    runsetup::ConnectionSpec connection;
    connection.accountId = runsetup::AddAccount(state, account);
    connection.connectString =
        runsetup::CreateOrdersTable(fixtures::SqliteConnectString(database.string()), false);
    connection.table = u"orders";
    connection.fields = runsetup::OrderFields(false);
    connection.oldMsg = oldMsg;
    return {runsetup::AddConnection(state, connection), connection.connectString};
}

TEST_F(WindowTest, AStopFromTheWindowEndsWithinAReplyAndShowsThatItIsStopping) {
    fixtures::DovecotServer& server = fixtures::DovecotServer::Shared();
    Start();
    struct Case {
        const char* name;
        bool close;  // closing the window, else the Stop button
        int first;
    };
    for (const Case& c : {Case{"Stop button", false, 5101}, Case{"closing", true, 5201}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> slow{true};
        std::atomic<int> fetches{0};
        // A proxy of its own: the connection a stop left behind keeps no line for the next case.
        fixtures::LineProxy proxy(server.ImapPort(), [&](std::string& line) {
            if (!slow || line.find(" OK Fetch completed") == std::string::npos) {
                return fixtures::LineAction{};
            }
            ++fetches;
            return fixtures::LineAction{2000ms};
        });
        const fixtures::MailAccount box = server.AddAccount("pw-stop");
        std::vector<int> all;
        const auto [id, target] =
            AddOrdersThroughProxy(state_, server, box, proxy.Port(),
                                  dir_.path() / (std::string(c.name) + ".db"), c.first, all);
        state_.currentConnection = id;

        window_->OnRunButton();
        // The header fetch has come; the message's own fetch is on its way.
        ASSERT_TRUE(ServeUntil([&] { return fetches.load() >= 2; }));
        const auto asked = std::chrono::steady_clock::now();
        if (c.close) {
            window_->OnExitApp();  // returns when the run has ended
            EXPECT_TRUE(window_->exited());
        } else {
            emit window_->stopButton().clicked();
            // Greyed by the click itself: a run that ends at once enables it again as soon
            // as its end is served.
            EXPECT_FALSE(window_->stopButton().isEnabled());
            Serve();
            const auto lines = LogListLines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::u16string& l) {
                return l.ends_with(UiText(1418));
            }));
            ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        }
        // Six replies or more were still owed: 12 s and more.
        EXPECT_LT(Since(asked), 8.0);
        const auto file = LogFile();
        const auto stopping = std::find(file.begin(), file.end(), UiText(1418));
        const auto stopped = std::find(file.begin(), file.end(), UiText(1404));
        ASSERT_NE(stopping, file.end());
        ASSERT_NE(stopped, file.end());
        EXPECT_LT(stopping, stopped);
        std::u16string text;
        for (const auto& line : file) {
            text += line + u"\n";
        }
        EXPECT_EQ(OrderNumbers(target), std::vector<int>(all.begin(), all.begin() + 1))
            << txt::ToUtf8(text);
        EXPECT_EQ(InboxCount(box), 11);

        if (c.close) {
            Restart();
            state_.currentConnection = id;
        } else {
            ASSERT_TRUE(ServeUntil([&] { return window_->runButton().isVisible(); }));
            EXPECT_TRUE(window_->stopButton().isEnabled());
        }
        slow = false;
        window_->OnRunButton();
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        if (state_.runWorker.joinable()) {
            state_.runWorker.join();
        }
        EXPECT_EQ(OrderNumbers(target), all);
        EXPECT_EQ(InboxCount(box), 0);
    }
}

// A server that holds the reply of a fetch asked for ahead for 40 s (stalled, not slow):
// the Stop button or closing the window, while the first message's STORE waits behind it,
// ends the run within a few seconds and not as a lost connection; the Stop button shows its
// disabled picture meanwhile. The message written is deleted over a new connection and the
// next run writes the rest, each once. In leave mode the second message, at hand then, has
// come whole but for its fetch's completion: it is written, and the run ends as soon.
TEST_F(WindowTest, AStopFromTheWindowWakesTheWaitForAStalledServer) {
    fixtures::DovecotServer& server = fixtures::DovecotServer::Shared();
    Start();
    struct Case {
        const char* name;
        bool close;
        int oldMsg;
        int first;
    };
    for (const Case& c : {Case{"Stop button", false, 1, 5301}, Case{"closing", true, 1, 5401},
                          Case{"Stop button, leave mode", false, 0, 5501}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> armed{true};
        std::atomic<int> fetches{0};
        std::atomic<bool> held{false};
        fixtures::LineProxy proxy(server.ImapPort(), [&](std::string& line) {
            // The header fetch, the first message's own fetch, then the first asked ahead.
            if (!armed || line.find(" OK Fetch completed") == std::string::npos || ++fetches != 3) {
                return fixtures::LineAction{};
            }
            held = true;
            return fixtures::LineAction{40000ms};
        });
        const fixtures::MailAccount box = server.AddAccount("pw-stall");
        std::vector<int> all;
        const auto [id, target] = AddOrdersThroughProxy(
            state_, server, box, proxy.Port(), dir_.path() / (std::string(c.name) + "-stalled.db"),
            c.first, all, c.oldMsg);
        const int written = c.oldMsg == 0 ? 2 : 1;
        state_.currentConnection = id;

        window_->OnRunButton();
        ASSERT_TRUE(ServeUntil([&] { return held.load(); }));
        // The first message is written meanwhile and its STORE waits behind the held reply.
        const auto heldAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(ServeUntil([&] { return Since(heldAt) > 1.0; }));
        const auto asked = std::chrono::steady_clock::now();
        if (c.close) {
            window_->OnExitApp();  // returns when the run has ended
            EXPECT_TRUE(window_->exited());
        } else {
            emit window_->stopButton().clicked();
            // Greyed by the click itself: a run that ends at once enables it again as soon
            // as its end is served.
            EXPECT_FALSE(window_->stopButton().isEnabled());
            EXPECT_EQ(window_->stopButton().shown(), CStaticMenu::Shown::Disabled);
            const auto rgb = [](const QPixmap& p) {
                return p.toImage().convertToFormat(QImage::Format_RGB32);
            };
            EXPECT_EQ(rgb(window_->stopButton().grab()),
                      rgb(window_->stopButton().picture(CStaticMenu::Shown::Disabled)));
            ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        }
        const double took = Since(asked);
        std::printf("[ measured ] %s: the run ended %.2f s after the stop\n", c.name, took);
        EXPECT_LT(took, 10.0);
        std::u16string text;
        for (const auto& line : LogFile()) {
            text += line + u"\n";
        }
        EXPECT_FALSE(text.find(u"connection to the server was lost") != std::u16string::npos)
            << txt::ToUtf8(text);
        EXPECT_EQ(OrderNumbers(target), std::vector<int>(all.begin(), all.begin() + written))
            << txt::ToUtf8(text);
        EXPECT_EQ(InboxCount(box), c.oldMsg == 0 ? 12 : 11) << txt::ToUtf8(text);

        armed = false;
        if (c.close) {
            Restart();
            state_.currentConnection = id;
        } else {
            ASSERT_TRUE(ServeUntil([&] { return window_->runButton().isVisible(); }));
            EXPECT_TRUE(window_->stopButton().isEnabled());
            EXPECT_EQ(window_->stopButton().shown(), CStaticMenu::Shown::Normal);
        }
        window_->OnRunButton();
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        if (state_.runWorker.joinable()) {
            state_.runWorker.join();
        }
        EXPECT_EQ(OrderNumbers(target), all);
        EXPECT_EQ(InboxCount(box), c.oldMsg == 0 ? 12 : 0);
    }
}

}  // namespace
}  // namespace uitest
