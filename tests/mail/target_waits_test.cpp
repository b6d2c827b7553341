// Whole unattended runs of the program against targets that keep it waiting: a port that
// never answers, a target that stops answering after the run's target test, an SQLite
// file another program keeps locked; and the exit code of runs whose rows could not be
// written or whose connection does not exist. Real Dovecot, real SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "core/config/config_setup.h"
#include "core/texts/ui_text.h"
#include "mail/message_store.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A connected socket to 127.0.0.1:port, or -1.
int ConnectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Forwards the first `passing` connections to a loopback port; every later one is accepted
// and never answered, as a server that hangs after a while.
class TurningSilentProxy {
  public:
    TurningSilentProxy(int targetPort, int passing) : targetPort_(targetPort), passing_(passing) {
        const auto listener = fixtures::ListenOnLoopback();
        listenFd_ = listener.fd;
        port_ = listener.port;
        thread_ = std::thread([this] { Serve(); });
    }
    ~TurningSilentProxy() {
        stop_ = true;
        thread_.join();
        for (auto& pipe : pipes_) {
            pipe.join();
        }
        for (const int fd : held_) {
            ::close(fd);
        }
        ::close(listenFd_);
    }
    TurningSilentProxy(const TurningSilentProxy&) = delete;
    TurningSilentProxy& operator=(const TurningSilentProxy&) = delete;

    int Port() const { return port_; }

  private:
    void Serve() {
        int accepted = 0;
        while (!stop_) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            if (++accepted > passing_) {
                held_.push_back(client);
                continue;
            }
            const int server = ConnectToLoopback(targetPort_);
            pipes_.emplace_back([this, client, server] { Pipe(client, server); });
        }
    }
    void Pipe(int a, int b) {
        char buffer[16384];
        while (!stop_) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) {
                continue;
            }
            bool ended = false;
            for (int i = 0; i < 2 && !ended; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
                ended = n <= 0 ||
                        ::send(p[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n;
            }
            if (ended) {
                break;
            }
        }
        ::close(a);
        ::close(b);
    }

    int targetPort_;
    int passing_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> pipes_;
    std::vector<int> held_;
};

class TargetWaits : public MailRunTest {
  protected:
    void Setting(const char16_t* key, int value) {
        ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", key,
                                     txt::FromUtf8(std::to_string(value))));
    }

    // A mailbox with orders first..first+count-1 and a connection "name" on it into
    // `target`, deleting what it wrote.
    fixtures::MailAccount Orders3(const std::u16string& name, const std::u16string& target,
                                  int first, int count = 3) {
        const auto box = NewMailbox();
        for (int i = 0; i < count; ++i) {
            Drop(box, first + i);
        }
        auto spec = Orders(AddAccount(box, runsetup::kImapTls), target);
        spec.name = name;
        spec.oldMsg = 1;
        AddConnection(spec);
        return box;
    }

    // Starts the program; RunLog() then reads what it logs.
    std::unique_ptr<runsetup::Child> StartProgram(const std::vector<std::string>& args) {
        state_.configDatabase.Close();
        const std::string log =
            txt::ToUtf8(state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt");
        std::error_code ec;
        logMark_ = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
        return std::make_unique<runsetup::Child>(txt::ToUtf8(ProgramPath()), args, Env());
    }
    runsetup::ChildResult RunProgram(const std::vector<std::string>& args) {
        return StartProgram(args)->Wait();
    }
    // Log lines of the last program run that begin with `text`.
    std::vector<std::u16string> LinesStartingWith(const std::u16string& text) const {
        std::vector<std::u16string> found;
        for (const auto& line : RunLog()) {
            if (txt::StartsWith(line, text)) {
                found.push_back(line);
            }
        }
        return found;
    }
};

// The target accepts the connection and never answers: the connection ends after one login
// time-out with one line naming the target, its messages stay, the next connection runs.
TEST_F(TargetWaits, ATargetThatNeverAnswers) {
    fixtures::ScriptedServer silent([](fixtures::ServerConnection& c) { c.WaitForClose(); },
                                    std::nullopt, 120000);
    Setting(u"TARGETCONNECTSECONDS", 2);
    const std::u16string password = u"Pg-Pw-Of-The-Shop-1";
    const std::u16string hung =
        txt::FromUtf8("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                      std::to_string(silent.Port()) + ";Database=shop;UID=shop;PWD=") +
        password;
    const auto hungBox = Orders3(u"A hung", hung, 2101);
    const std::u16string free = SqliteTarget("free.db");
    Orders3(u"B free", free, 2111, 1);

    const auto r = RunProgram({"/silent"});
    const std::u16string log = RunLogText();
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output << txt::ToUtf8(log);
    EXPECT_LT(r.seconds, 20.0);
    const auto failed = LinesStartingWith(UiText(1440) + u" ");
    ASSERT_EQ(failed.size(), 1u) << txt::ToUtf8(log);
    EXPECT_TRUE(txt::Contains(failed[0], txt::Format(u"\"127.0.0.1\", port %d", silent.Port())))
        << txt::ToUtf8(failed[0]);
    EXPECT_TRUE(txt::Contains(failed[0], u"timeout")) << txt::ToUtf8(failed[0]);
    EXPECT_FALSE(txt::Contains(log, password));
    EXPECT_EQ(silent.Connections(), 1) << "the target test connected again";
    EXPECT_EQ(ImapCount(hungBox), 3);
    EXPECT_EQ(TargetCount(free), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1402) + u" "), 2);
}

// The target answers the field-list refresh and the target test, then hangs: the insert
// connection ends after one login time-out, the session ends with it, nothing is lost.
TEST_F(TargetWaits, ATargetThatStopsAnsweringDuringTheRun) {
    auto& pg = fixtures::PostgresServer::Shared();
    const std::u16string real = runsetup::CreateOrdersTable(pg.ConnectString(), false, true);
    const TurningSilentProxy proxy(pg.port(), 2);
    const std::u16string viaProxy = txt::Replaced(real, txt::Format(u"Port=%d", pg.port()),
                                                  txt::Format(u"Port=%d", proxy.Port()));
    Setting(u"TARGETCONNECTSECONDS", 2);
    const auto box = Orders3(u"A turning silent", viaProxy, 2201);

    const auto r = RunProgram({"/silent"});
    const std::u16string log = RunLogText();
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output << txt::ToUtf8(log);
    EXPECT_LT(r.seconds, 20.0);
    const auto failed = LinesStartingWith(UiText(1437) + u" ");
    ASSERT_EQ(failed.size(), 1u) << txt::ToUtf8(log);
    EXPECT_TRUE(txt::Contains(failed[0], txt::Format(u"Port=%d", proxy.Port())));
    EXPECT_FALSE(txt::Contains(log, u"Pwd=unused")) << "the password is masked";
    EXPECT_EQ(Occurrences(log, UiText(1472) + u"\n"), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, std::u16string(kTargetLocked)), 0);
    EXPECT_EQ(TargetCount(real), 0);
    EXPECT_EQ(ImapCount(box), 3);
}

// Another program keeps the SQLite target locked: the refresh, the target test and the
// inserts share one wait, logged when it begins; the run ends within the wait and a few
// seconds, and a later run writes every message.
TEST_F(TargetWaits, ATargetLockedForTheWholeRun) {
    Setting(u"TARGETLOCKWAIT", 6);
    struct Case {
        const char* name;
        const char16_t* lock;
    } cases[] = {
        // Nothing can be read: the wait is spent by the refresh and the target test, or by
        // the first row.
        {"the whole file", u"BEGIN EXCLUSIVE"},
        // A writer's open transaction: reads pass, the first row waits.
        {"a writer's open transaction", u"BEGIN IMMEDIATE"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));  // closed while the program ran
        }
        const std::u16string target = SqliteTarget("locked" + std::to_string(n) + ".db");
        const auto box = Orders3(txt::Format(u"A locked %d", n), target, 2300 + 10 * n);
        {
            odbc::Connection other;
            other.Connect(target);
            other.Execute(c.lock);

            const auto start = Clock::now();
            auto child = StartProgram({"/silent"});
            std::optional<double> logged;
            while (!logged && Clock::now() - start < std::chrono::seconds(30)) {
                if (!LinesStartingWith(UiText(1470) + u" ").empty()) {
                    logged = std::chrono::duration<double>(Clock::now() - start).count();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const auto r = child->Wait();
            const std::u16string log = RunLogText();
            EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output << txt::ToUtf8(log);
            EXPECT_LT(r.seconds, 6.0 + 8.0) << txt::ToUtf8(log);
            ASSERT_TRUE(logged) << txt::ToUtf8(log);
            EXPECT_LT(*logged, 6.0) << "the wait was logged late";
            EXPECT_EQ(LinesStartingWith(UiText(1470) + u" ").size(), 1u) << txt::ToUtf8(log);
            // One line ends the connection: its target test failed, or its session ended.
            EXPECT_EQ(LinesStartingWith(UiText(1440) + u" ").size() +
                          LinesStartingWith(std::u16string(kTargetLocked)).size(),
                      1u)
                << txt::ToUtf8(log);
            EXPECT_EQ(ImapCount(box), 3);
            other.Execute(u"ROLLBACK");
        }
        const auto again = RunProgram({"/silent"});
        EXPECT_EQ(again.exitCode, 0) << again.output << txt::ToUtf8(RunLogText());
        EXPECT_EQ(TargetCount(target), 3);
        EXPECT_EQ(ImapCount(box), 0);
    }
}

// Every row is refused (the target table was dropped): the run says so with its exit code
// and the messages stay on the server.
TEST_F(TargetWaits, RowsThatCouldNotBeWrittenEndTheRunWithFive) {
    const std::u16string target = SqliteTarget("dropped.db");
    const auto box = Orders3(u"A dropped", target, 2401);
    {
        odbc::Connection db;
        db.Connect(target);
        db.Execute(u"DROP TABLE orders");
    }
    const auto r = RunProgram({"/silent"});
    const std::u16string log = RunLogText();
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1420) + u" "), 3) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"\n0 " + UiText(1431) + u"\n"), 1) << txt::ToUtf8(log);
    EXPECT_EQ(ImapCount(box), 3);
}

TEST_F(TargetWaits, AConnectionIdThatDoesNotExist) {
    const auto r = RunProgram({"/silent", "/conid=999"});
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
    EXPECT_EQ(LinesStartingWith(UiText(1471)),
              (std::vector<std::u16string>{UiText(1471) + u" 999"}))
        << txt::ToUtf8(RunLogText());
}

}  // namespace
}  // namespace mailtest
