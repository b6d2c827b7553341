// Read-ahead against the real Dovecot behind a proxy in the test that makes it slow or
// makes it lie: IMAP fetches asked for ahead of a server that takes a second per FETCH,
// messages far larger than announced, and POP3 sessions that end early (a stop, a locked
// target, a lost connection) after the server took RETR as a download.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/start_up.h"
#include "core/config/accounts_recordset.h"
#include "core/config/config_recordset.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "extract/process_message.h"
#include "mail/imap_retrieval.h"
#include "mail/message_store.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/transaction.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using fixtures::LineAction;
using fixtures::LineProxy;
using namespace std::chrono_literals;

class RunReadAhead : public MailRunTest {
  protected:
    // Opens the configuration database again after a run of the program.
    void ReopenConfig() {
        const auto lock = state_.configDatabase.Lock();
        ASSERT_TRUE(OpenConfigDatabase(state_));
    }
    // Orders first .. first + count - 1 in the mailbox, each `size` bytes or more.
    fixtures::MailAccount Mailbox(int first, int count, std::size_t size = 0) {
        const auto box = NewMailbox();
        for (int order = first; order < first + count; ++order) {
            std::string mail = runsetup::OrderMail(runsetup::SampleOrder(order));
            while (mail.size() < size) {
                mail += std::string(74, 'f') + "\r\n";
            }
            Server().DropMessage(box, mail);
        }
        return box;
    }
    // An account for the mailbox, reached through the proxy on `port`.
    int ProxiedAccount(const fixtures::MailAccount& box, int serverType, int port) {
        runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, serverType);
        a.server = u"127.0.0.1";
        a.port = port;
        return runsetup::AddAccount(state_, a);
    }

    // Args of an unattended run of one connection.
    static std::vector<std::string> Args(int connectionId) {
        return {"/silent", "/conid=" + std::to_string(connectionId)};
    }
    static std::string Program() { return txt::ToUtf8(ProgramPath()); }

    // Order numbers of the messages in the folder, and of those among them marked \Seen.
    std::vector<int> OrdersOnServer(const fixtures::MailAccount& box, bool seenOnly = false,
                                    const std::u16string& folder = u"INBOX") {
        std::vector<int> orders;
        for (const auto& m : ImapMessages(box, folder)) {
            const std::string id = txt::ToUtf8(m.messageId);
            const auto at = id.find("order-");
            if (at != std::string::npos && (m.seen || !seenOnly)) {
                orders.push_back(std::stoi(id.substr(at + 6)));
            }
        }
        std::sort(orders.begin(), orders.end());
        return orders;
    }
    std::vector<int> RowOrders(const std::u16string& target) const {
        std::vector<int> orders;
        for (const auto& v : TargetColumn(target, u"order_no")) {
            orders.push_back(std::stoi(txt::ToUtf8(v)));
        }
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

// A server that takes a second for every FETCH, with an overall command time of 4 s: the
// STORE or COPY of the first message waits behind seven fetches asked for ahead (7 s), and
// each of them has its own time. Every message is written once and removed; in move mode
// each is in the move folder once.
TEST_F(RunReadAhead, SlowServerIsWaitedForInDeleteAndMoveMode) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"MAILCOMMANDSECONDS", u"4"));
    LineProxy slow(Server().ImapPort(), [](std::string& line) {
        return LineAction{line.find(" OK Fetch completed") != std::string::npos ? 1000ms : 0ms};
    });
    struct Case {
        const char* name;
        int oldMsg;
        int first;
    };
    for (const Case& c : {Case{"delete", 1, 2101}, Case{"move", 2, 2201}}) {
        SCOPED_TRACE(c.name);
        ReopenConfig();
        const auto box = Mailbox(c.first, 12);
        const std::u16string target = SqliteTarget(std::string(c.name) + ".db");
        auto spec = Orders(ProxiedAccount(box, runsetup::kImap, slow.Port()), target);
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);
        state_.configDatabase.Close();

        MarkLog();
        const auto r = runsetup::RunChild(Program(), Args(id), Env());
        const std::u16string log = RunLogText();
        EXPECT_EQ(r.exitCode, 0) << txt::ToUtf8(log);
        EXPECT_LT(r.seconds, 60.0);
        EXPECT_EQ(RowOrders(target), Range(c.first, 12)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersOnServer(box), std::vector<int>{});
        if (c.oldMsg == 2) {
            EXPECT_EQ(OrdersOnServer(box, false, u"Done"), Range(c.first, 12));
        }
        EXPECT_EQ(Occurrences(log, UiText(c.oldMsg == 1 ? 1426 : 1427)), 12) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, UiText(1413)), 1);
        EXPECT_EQ(Occurrences(log, txt::Format(u"12 %s", UiText(1431))), 1) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, u"time limit")) << txt::ToUtf8(log);
    }
}

// A server that takes 2 s for every FETCH reply, with eight fetches asked for ahead: a stop
// ends the run within about one reply after the message at hand, not after every reply
// asked for ahead (6 or more still owed: 12 s and more). The message at hand is written
// and, in delete and move mode, removed, over a new connection where the stop cut its
// STORE or COPY short (waiting behind the replies asked for ahead) or came before it; in
// move mode it is in the move folder once. A completion run writes the rest, each once. The
// log says so in the configured language (one case in German).
TEST_F(RunReadAhead, AStopDoesNotWaitForTheRepliesAskedForAhead) {
    enum class At { FetchReply, Removal };  // when the signal comes
    struct Case {
        const char* name;
        int oldMsg;
        At at;
        int first;
        bool german = false;
    };
    const Case cases[] = {
        {"leave, during the message's fetch", 0, At::FetchReply, 2701},
        {"delete, during the message's fetch", 1, At::FetchReply, 2721},
        {"delete, while its STORE waits, in German", 1, At::Removal, 2741, true},
        {"move, during the message's fetch", 2, At::FetchReply, 2761},
        {"move, while its COPY waits", 2, At::Removal, 2781},
    };
    UiTextTable german;
    ASSERT_TRUE(LoadLanguageFile(
        german, txt::FromUtf8(std::string(ZV_SOURCE_DIR) + "/resources/res/deutsch.lang")));
    const fs::path settings = data_->Config() / "config.ini";
    const std::string englishSettings = fixtures::ReadFileBytes(settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = [&](int n) { return c.german ? german.at(n) : UiText(n); };
        fixtures::WriteFileBytes(settings,
                                 englishSettings + (c.german ? "LANGFILE=deutsch.lang\n" : ""));
        ReopenConfig();
        std::atomic<bool> slow{true};
        std::atomic<int> child{0};
        std::atomic<int> fetches{0};
        std::atomic<bool> signalled{false};
        std::atomic<double> signalAt{0};
        const auto t0 = std::chrono::steady_clock::now();
        auto signal = [&] {
            while (child.load() == 0) {
                std::this_thread::sleep_for(1ms);
            }
            if (!signalled.exchange(true)) {
                signalAt =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ::kill(child.load(), SIGTERM);
            }
        };
        LineProxy proxy(
            Server().ImapPort(),
            [&](std::string& line) {
                if (!slow || line.find(" OK Fetch completed") == std::string::npos) {
                    return LineAction{};
                }
                // The header fetch, then the message's own fetch.
                if (++fetches == 2 && c.at == At::FetchReply) {
                    signal();
                }
                return LineAction{2000ms};
            },
            [&](std::string& line) {
                if (slow && c.at == At::Removal &&
                    (line.find(" UID STORE ") != std::string::npos ||
                     line.find(" UID COPY ") != std::string::npos)) {
                    signal();
                }
                return LineAction{};
            });
        const auto box = Mailbox(c.first, 12);
        const std::u16string target = SqliteTarget(std::to_string(c.first) + ".db");
        auto spec = Orders(ProxiedAccount(box, runsetup::kImap, proxy.Port()), target);
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);
        state_.configDatabase.Close();

        MarkLog();
        runsetup::Child run(Program(), Args(id), Env());
        child = run.pid();
        const auto r = run.Wait();
        const double end =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::u16string log = RunLogText();
        ASSERT_TRUE(signalled.load()) << txt::ToUtf8(log);
        EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
        EXPECT_LT(end - signalAt.load(), 8.0) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, 1)) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, text(1404)), 1) << txt::ToUtf8(log);
        const std::vector<int> rest = Range(c.first + 1, 11);
        EXPECT_EQ(OrdersOnServer(box), c.oldMsg == 0 ? Range(c.first, 12) : rest);
        if (c.oldMsg != 0) {
            EXPECT_EQ(Occurrences(log, text(c.oldMsg == 1 ? 1426 : 1427)), 1) << txt::ToUtf8(log);
            EXPECT_EQ(Occurrences(log, text(1413)), 1) << txt::ToUtf8(log);
        }
        if (c.at == At::Removal) {
            // The removal cut short goes over a new connection, and that is said.
            EXPECT_EQ(Occurrences(log, text(1567)), 1) << txt::ToUtf8(log);
            EXPECT_EQ(Occurrences(log, u"Stopped without waiting") == 0, c.german)
                << txt::ToUtf8(log);
        }
        if (c.oldMsg == 2) {
            EXPECT_EQ(OrdersOnServer(box, false, u"Done"), Range(c.first, 1));
        }

        // The completion run, at the server's usual pace.
        slow = false;
        ReopenConfig();
        state_.configDatabase.Close();
        MarkLog();
        const auto done = runsetup::RunChild(Program(), Args(id), Env());
        log = RunLogText();
        EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, 12)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersOnServer(box), c.oldMsg == 0 ? Range(c.first, 12) : std::vector<int>{});
        if (c.oldMsg == 2) {
            EXPECT_EQ(OrdersOnServer(box, false, u"Done"), Range(c.first, 12));
        }
    }
}

// A second stop signal, of either kind, ends the run at once with its own code, though the
// message at hand is still awaited (4 s).
TEST_F(RunReadAhead, ASecondStopSignalEndsAtOnce) {
    struct Case {
        const char* name;
        int firstSignal;
        int secondSignal;
        int first;
    };
    for (const Case& c : {Case{"SIGINT, SIGTERM", SIGINT, SIGTERM, 2801},
                          Case{"SIGTERM, SIGINT", SIGTERM, SIGINT, 2821},
                          Case{"SIGTERM twice", SIGTERM, SIGTERM, 2841}}) {
        SCOPED_TRACE(c.name);
        ReopenConfig();
        std::atomic<int> child{0};
        std::atomic<int> fetches{0};
        std::atomic<double> secondAt{0};
        const auto t0 = std::chrono::steady_clock::now();
        LineProxy proxy(Server().ImapPort(), [&](std::string& line) {
            if (line.find(" OK Fetch completed") == std::string::npos) {
                return LineAction{};
            }
            if (++fetches == 2) {
                while (child.load() == 0) {
                    std::this_thread::sleep_for(1ms);
                }
                ::kill(child.load(), c.firstSignal);
                std::this_thread::sleep_for(200ms);
                secondAt =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ::kill(child.load(), c.secondSignal);
            }
            return LineAction{4000ms};
        });
        const auto box = Mailbox(c.first, 4);
        const std::u16string target = SqliteTarget(std::to_string(c.first) + ".db");
        const int id =
            AddConnection(Orders(ProxiedAccount(box, runsetup::kImap, proxy.Port()), target));
        state_.configDatabase.Close();

        runsetup::Child run(Program(), Args(id), Env());
        child = run.pid();
        const auto r = run.Wait();
        const double end =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.exitCode, kExitSignalBase + c.secondSignal) << r.output;
        ASSERT_GT(secondAt.load(), 0.0);
        EXPECT_LT(end - secondAt.load(), 2.0);
        EXPECT_EQ(TargetCount(target), 0);
    }
}

// POP3 asks for the headers of a batch ahead (TOP, pipelined). A stop while a slow server
// (2 s per TOP reply) sends those of the second batch ends the run within about one reply,
// not after the five still owed; the messages of the first batch, written, are deleted
// over a new session. A completion run writes the rest, each once.
TEST_F(RunReadAhead, Pop3StopDoesNotWaitForTheHeadersAskedForAhead) {
    std::atomic<bool> armed{true};
    std::atomic<bool> slow{false};
    std::atomic<int> tops{0};
    std::atomic<int> child{0};
    std::atomic<double> signalAt{0};
    const auto t0 = std::chrono::steady_clock::now();
    LineProxy proxy(
        Server().Pop3Port(),
        [&](std::string& line) {
            if (!slow || line != ".") {
                return LineAction{};
            }
            if (signalAt.load() == 0) {
                while (child.load() == 0) {
                    std::this_thread::sleep_for(1ms);
                }
                signalAt =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ::kill(child.load(), SIGTERM);
            }
            return LineAction{2000ms};
        },
        [&](std::string& line) {
            // The second batch's headers are slow; a new session (the deletion) is not.
            if (armed && line.starts_with("TOP ") && ++tops == 7) {
                slow = true;
            } else if (line.starts_with("USER ") || line.starts_with("AUTH ")) {
                slow = false;
            }
            return LineAction{};
        });
    const auto box = Mailbox(2901, 20);
    const std::u16string target = SqliteTarget();
    runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, runsetup::kPop3);
    a.server = u"127.0.0.1";
    a.port = proxy.Port();
    a.maxMsg = 6;
    auto spec = Orders(runsetup::AddAccount(state_, a), target);
    spec.oldMsg = 1;
    const int id = AddConnection(spec);
    state_.configDatabase.Close();

    MarkLog();
    runsetup::Child run(Program(), Args(id), Env());
    child = run.pid();
    const auto r = run.Wait();
    const double end = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    armed = false;
    std::u16string log = RunLogText();
    ASSERT_GT(signalAt.load(), 0.0) << txt::ToUtf8(log);
    EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
    EXPECT_LT(end - signalAt.load(), 6.0) << txt::ToUtf8(log);
    EXPECT_EQ(RowOrders(target), Range(2901, 6)) << txt::ToUtf8(log);
    EXPECT_EQ(OrdersOnServer(box), Range(2907, 14)) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, txt::Format(UiText(1438), 6)), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1417)), 0) << txt::ToUtf8(log);

    ReopenConfig();
    state_.configDatabase.Close();
    MarkLog();
    const auto done = runsetup::RunChild(Program(), Args(id), Env());
    log = RunLogText();
    EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
    EXPECT_EQ(RowOrders(target), Range(2901, 20)) << txt::ToUtf8(log);
    EXPECT_EQ(OrdersOnServer(box), std::vector<int>{});
}

// Sends SIGTERM to the child one second after a reply began to be held (the run waits for
// it by then), and notes when.
class SignalWhileHeld {
  public:
    SignalWhileHeld(const std::atomic<int>& child, const std::atomic<bool>& held)
        : thread_([&child, &held, this] {
              while ((child.load() == 0 || !held.load()) && !done_) {
                  std::this_thread::sleep_for(5ms);
              }
              if (done_) {
                  return;
              }
              std::this_thread::sleep_for(1000ms);
              at_ = std::chrono::steady_clock::now();
              ::kill(child.load(), SIGTERM);
              sent_ = true;
          }) {}
    ~SignalWhileHeld() {
        done_ = true;
        thread_.join();
    }
    SignalWhileHeld(const SignalWhileHeld&) = delete;
    SignalWhileHeld& operator=(const SignalWhileHeld&) = delete;

    bool Sent() const { return sent_; }
    // Seconds from the signal to now.
    double SecondsSince() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - at_.load()).count();
    }

  private:
    std::atomic<bool> done_{false};
    std::atomic<bool> sent_{false};
    std::atomic<std::chrono::steady_clock::time_point> at_{};
    std::thread thread_;
};

// A server that holds a reply asked for ahead for 40 s (stalled, not slow), longer than the
// 30 s a read waits: a stop signal while the run waits for it ends the run within a few
// seconds, not as a lost connection; the messages written are deleted over a new
// connection, and a completion run writes every order once. IMAP: the first message's
// STORE waits behind the held completion of the second message's fetch; in leave mode the
// second message is at hand, has come whole, and is written without its completion. POP3
// (six messages a batch): the headers of the second batch are held, the first six are
// written.
TEST_F(RunReadAhead, AStopWakesTheWaitForAStalledServer) {
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
        int first;
        int written;  // messages written before the stop
    };
    for (const Case& c : {Case{"IMAP", runsetup::kImap, 1, 3001, 1},
                          Case{"IMAP, leave mode", runsetup::kImap, 0, 3201, 2},
                          Case{"POP3", runsetup::kPop3, 1, 3101, 6}}) {
        SCOPED_TRACE(c.name);
        const bool imap = c.serverType == runsetup::kImap;
        ReopenConfig();
        std::atomic<bool> armed{true};
        std::atomic<bool> held{false};
        std::atomic<int> replies{0};
        std::atomic<bool> secondBatch{false};
        std::atomic<int> child{0};
        LineProxy proxy(
            imap ? Server().ImapPort() : Server().Pop3Port(),
            [&](std::string& line) {
                // IMAP: the header fetch, the first message's own fetch, then the first one
                // asked for ahead. POP3: the end of the first header of the second batch.
                const bool reply = imap ? line.find(" OK Fetch completed") != std::string::npos
                                        : secondBatch && line == ".";
                if (!armed || !reply || ++replies != (imap ? 3 : 1) || held) {
                    return LineAction{};
                }
                held = true;
                return LineAction{40000ms};
            },
            [&](std::string& line) {
                if (!imap && line.starts_with("TOP 7 ")) {
                    secondBatch = true;
                }
                return LineAction{};
            });
        const auto box = Mailbox(c.first, 12);
        const std::u16string target = SqliteTarget(std::to_string(c.first) + ".db");
        runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, c.serverType);
        a.server = u"127.0.0.1";
        a.port = proxy.Port();
        a.maxMsg = imap ? 0 : 6;
        auto spec = Orders(runsetup::AddAccount(state_, a), target);
        spec.oldMsg = c.oldMsg;
        const int id = AddConnection(spec);
        state_.configDatabase.Close();

        MarkLog();
        runsetup::ChildResult r;
        double took = 0;
        bool sent = false;
        {
            const SignalWhileHeld signal(child, held);
            runsetup::Child run(Program(), Args(id), Env());
            child = run.pid();
            r = run.Wait();
            took = signal.SecondsSince();
            sent = signal.Sent();
        }
        armed = false;
        ASSERT_TRUE(sent) << r.output;
        std::u16string log = RunLogText();
        std::printf("[ measured ] %s: the run ended %.2f s after the signal\n", c.name, took);
        EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << txt::ToUtf8(log);
        EXPECT_LT(took, 10.0) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, c.written)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersOnServer(box),
                  c.oldMsg == 0 ? Range(c.first, 12) : Range(c.first + c.written, 12 - c.written));
        EXPECT_EQ(Occurrences(log, UiText(1404)), 1) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, u"connection to the server was lost")) << txt::ToUtf8(log);
        if (imap) {
            EXPECT_EQ(Occurrences(log, txt::Format(u"%d %s", c.written, UiText(1431))), 1)
                << txt::ToUtf8(log);
            EXPECT_EQ(Occurrences(log, UiText(1426)), c.oldMsg) << txt::ToUtf8(log);
            EXPECT_EQ(Occurrences(log, UiText(1413)), c.oldMsg) << txt::ToUtf8(log);
        } else {
            EXPECT_EQ(Occurrences(log, txt::Format(UiText(1438), 6)), 1) << txt::ToUtf8(log);
            EXPECT_EQ(Occurrences(log, UiText(1417)), 0) << txt::ToUtf8(log);
        }

        ReopenConfig();
        state_.configDatabase.Close();
        MarkLog();
        const auto done = runsetup::RunChild(Program(), Args(id), Env());
        log = RunLogText();
        EXPECT_EQ(done.exitCode, 0) << txt::ToUtf8(log);
        EXPECT_EQ(RowOrders(target), Range(c.first, 12)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersOnServer(box), c.oldMsg == 0 ? Range(c.first, 12) : std::vector<int>{});
    }
}

// Nine messages of 1 MiB announced as 1,000 bytes, with the bounds lowered about as 1 MiB
// stands to 40 MB (one command 3 MiB, held replies 1.5 MiB, read-ahead 256 KiB): the
// fetches asked for ahead on the announced sizes bring far more than one command may
// collect, but each command counts only its own reply; replies beyond the held bound are
// let go and fetched again at their turn, and no more are asked for while those held exceed
// the read-ahead bound.
TEST_F(RunReadAhead, MessagesFarLargerThanAnnouncedAreAllWritten) {
    std::atomic<int> fetches{0};
    LineProxy lying(
        Server().ImapPort(),
        [](std::string& line) {
            const auto at = line.find("RFC822.SIZE ");
            if (at != std::string::npos) {
                const auto digits = at + 12;
                line.replace(digits, line.find_first_not_of("0123456789", digits) - digits, "1000");
            }
            return LineAction{};
        },
        [&](std::string& line) {
            if (line.find(" UID FETCH ") != std::string::npos) {
                ++fetches;
            }
            return LineAction{};
        });
    const auto box = Mailbox(2301, 9, std::size_t{1} << 20);
    const std::u16string target = SqliteTarget();
    const int accountId = ProxiedAccount(box, runsetup::kImap, lying.Port());
    auto spec = Orders(accountId, target);
    spec.oldMsg = 1;
    const int id = AddConnection(spec);

    mailkit::ProtocolLimits limits;
    limits.maxCommandBytes = std::size_t{3} << 20;
    limits.maxHeldBytes = std::size_t{3} << 19;
    limits.fetchAheadBytes = std::size_t{256} << 10;
    CZARVINDO_CONNECTS connection(state_.configDatabase);
    ASSERT_TRUE(OpenById(connection, id));
    CZARVINDO_ACCOUNTS account(state_.configDatabase);
    ASSERT_TRUE(OpenById(account, accountId));
    const ConnectionValues c = ReadConnectionValues(state_, connection);
    const AccountValues a = ReadAccountValues(state_, account);
    MessageProcessor processor(connection, state_);
    connection.Close();
    account.Close();

    MarkLog();
    const auto start = std::chrono::steady_clock::now();
    const bool ran = FetchImapMessages(
        state_, c, a,
        [&](const mailkit::Email& m, const std::u16string& eml) {
            return processor.Process(m, eml);
        },
        limits);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::u16string log = RunLogText();
    EXPECT_TRUE(ran) << txt::ToUtf8(log);
    EXPECT_LT(took, 60.0);
    EXPECT_EQ(RowOrders(target), Range(2301, 9)) << txt::ToUtf8(log);
    EXPECT_EQ(OrdersOnServer(box), std::vector<int>{});
    EXPECT_EQ(Occurrences(log, UiText(1426)), 9) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, txt::Format(u"9 %s", UiText(1431))), 1) << txt::ToUtf8(log);
    EXPECT_FALSE(txt::Contains(log, u"more data")) << txt::ToUtf8(log);
    // Some replies were let go beyond the held bound; none was fetched more than twice.
    EXPECT_GT(fetches.load(), 9);
    EXPECT_LE(fetches.load(), 18);
}

// POP3 with RETR only at a message's turn: Dovecot marks a retrieved message read, and
// other servers archive or delete it. Whatever ends the session at the third RETR, no
// message is marked read that was not written, but for the one whose turn it was when a
// locked target ended the session.
TEST_F(RunReadAhead, Pop3MarksNoMessageReadAheadOfItsTurn) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"TARGETLOCKWAIT", u"1"));
    enum class End { Stop, LockedTarget, LostConnection };
    struct Case {
        const char* name;
        End end;
        int first;
        int exitCode;
        std::vector<int> rows;  // offsets from `first`
        std::vector<int> left;
        std::vector<int> seen;  // of those left
        std::u16string line;    // the line that tells how the session ended
    };
    const std::vector<Case> cases = {
        {"stop",
         End::Stop,
         2401,
         kExitSignalBase + SIGTERM,
         {0, 1, 2},
         {3, 4, 5, 6, 7},
         {},
         UiText(1404)},
        {"locked target",
         End::LockedTarget,
         2501,
         kExitConnectionFailed,
         {},
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0},
         std::u16string(kTargetLocked)},
        {"lost connection",
         End::LostConnection,
         2601,
         kExitConnectionFailed,
         {0, 1},
         {2, 3, 4, 5, 6, 7},
         {},
         u"The connection to the server was lost"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ReopenConfig();
        std::atomic<int> retrs{0};
        std::atomic<int> child{0};
        LineProxy proxy(Server().Pop3Port(), nullptr, [&](std::string& line) {
            if (!line.starts_with("RETR ") || ++retrs != 3) {
                return LineAction{};
            }
            if (k.end == End::LostConnection) {
                return LineAction{0ms, true};
            }
            if (k.end == End::Stop) {
                while (child.load() == 0) {
                    std::this_thread::sleep_for(1ms);
                }
                ::kill(child.load(), SIGTERM);
            }
            return LineAction{};
        });
        const auto box = Mailbox(k.first, 8);
        const std::u16string target = SqliteTarget(std::string(k.name) + ".db");
        auto spec = Orders(ProxiedAccount(box, runsetup::kPop3, proxy.Port()), target);
        spec.oldMsg = 1;
        const int id = AddConnection(spec);
        state_.configDatabase.Close();

        std::optional<odbc::Connection> other;
        std::optional<odbc::Transaction> writing;
        if (k.end == End::LockedTarget) {
            // Another writer holds the target: an open write transaction.
            other.emplace();
            other->Connect(target);
            writing.emplace(*other);
            other->Execute(u"INSERT INTO orders (order_no) VALUES ('0')");
        }
        MarkLog();
        runsetup::Child run(Program(), Args(id), Env());
        child = run.pid();
        const auto r = run.Wait();
        writing.reset();
        other.reset();
        const std::u16string log = RunLogText();
        auto orders = [&](const std::vector<int>& offsets) {
            std::vector<int> v;
            for (const int o : offsets) {
                v.push_back(k.first + o);
            }
            return v;
        };
        EXPECT_EQ(r.exitCode, k.exitCode) << txt::ToUtf8(log);
        EXPECT_LT(r.seconds, 30.0);
        EXPECT_EQ(RowOrders(target), orders(k.rows)) << txt::ToUtf8(log);
        EXPECT_EQ(OrdersOnServer(box), orders(k.left));
        EXPECT_EQ(OrdersOnServer(box, true), orders(k.seen));
        EXPECT_EQ(Occurrences(log, k.line), 1) << txt::ToUtf8(log);
    }
}

}  // namespace
}  // namespace mailtest
