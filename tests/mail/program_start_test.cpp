// The program zarvindo as a process: instance rules, the switches of an unattended start,
// and a stop by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;

class ProgramStart : public MailRunTest {
  protected:
    void SetUp() override {
        MailRunTest::SetUp();
        runtime_ = dir_->path() / "runtime";
        fs::create_directories(runtime_ / "zarvindo");
        ::chmod(runtime_.c_str(), 0700);
        ::chmod((runtime_ / "zarvindo").c_str(), 0700);
    }

    // A mailbox with orders 1..n, an account and connections "A" and "B" on it.
    void Prepare(int orders, int maxMsg = 100) {
        box_ = NewMailbox();
        for (int i = 1; i <= orders; ++i) {
            Drop(box_, 1000 + i);
        }
        target_ = SqliteTarget();
        const int account = AddAccount(box_, runsetup::kImapTls, maxMsg);
        auto a = Orders(account, target_);
        a.name = u"A";
        idA_ = AddConnection(a);
        auto b = Orders(account, target_);
        b.name = u"B";
        b.subject = u"no order matches this";
        idB_ = AddConnection(b);
        state_.configDatabase.Close();
    }

    std::vector<std::string> Env() const {
        std::vector<std::string> env = data_->Environment();
        env.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        return env;
    }
    // The runtime folder of the program's locks and socket.
    fs::path ProgramFolder() const { return runtime_ / "zarvindo"; }
    static std::string Program() { return txt::ToUtf8(ProgramPath()); }

    runsetup::ChildResult Start(const std::vector<std::string>& args) {
        return runsetup::RunChild(Program(), args, Env());
    }

    // The whole day's log of this data folder.
    std::u16string Log() {
        logMark_ = 0;
        return RunLogText();
    }

    fs::path runtime_;
    fixtures::MailAccount box_;
    std::u16string target_;
    int idA_ = 0;
    int idB_ = 0;
};

TEST_F(ProgramStart, SwitchesOfAnUnattendedRun) {
    Prepare(2);
    const std::u16string started = UiText(1400) + u" Plovex Zarvindo 6.4.0 /silent";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::u16string startLine;
        std::vector<std::u16string> processed;
        bool pause;
    } cases[] = {
        {"conid without digits",
         {"/silent", "/conid=", "/sleep"},
         started + u" /conid=0",
         {},
         true},
        {"sleep before conid",
         {"/silent", "/sleep", txt::ToUtf8(txt::Format(u"/conid=%d", idB_))},
         txt::Format(u"%s /conid=%d", started, idB_),
         {u"B"},
         false},
        {"upper case, all connections", {"/SILENT"}, started, {u"A", u"B"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string before = Log();
        const auto r = Start(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::u16string log = Log().substr(before.size());
        std::u16string expected = c.startLine + u"\n";
        for (const auto& name : c.processed) {
            EXPECT_TRUE(txt::Contains(log, UiText(1402) + u" " + name + u"\n")) << txt::ToUtf8(log);
        }
        EXPECT_EQ(Occurrences(log, UiText(1402)), static_cast<std::int64_t>(c.processed.size()));
        EXPECT_TRUE(txt::StartsWith(log, expected)) << txt::ToUtf8(log);
        EXPECT_EQ(txt::Contains(log, u"Sleep 10 sec\n"), c.pause);
        EXPECT_TRUE(txt::EndsWith(
            log, UiText(1403) + u"\n" + (c.pause ? u"Sleep 10 sec\n" : u"") + UiText(1432) + u"\n"))
            << txt::ToUtf8(log);
        EXPECT_EQ(r.seconds >= 10.0, c.pause) << r.seconds;
    }
    EXPECT_EQ(TargetCount(target_), 2);
}

TEST_F(ProgramStart, TwoUnattendedStartsAtOnce) {
    Prepare(2);
    auto first = std::async(std::launch::async, [&] { return Start({"/silent", "/sleep"}); });
    auto second = std::async(std::launch::async, [&] { return Start({"/silent", "/sleep"}); });
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(a.exitCode, 0) << a.output;
    EXPECT_EQ(b.exitCode, 0) << b.output;
    // One ran and paused, the other found it running and ended at once.
    EXPECT_LT(std::min(a.seconds, b.seconds), 5.0);
    EXPECT_GE(std::max(a.seconds, b.seconds), 10.0);
    const std::u16string log = Log();
    EXPECT_EQ(Occurrences(log, UiText(1400) + u" Plovex Zarvindo"), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1432)), 1);
    EXPECT_EQ(TargetCount(target_), 2);
}

TEST_F(ProgramStart, ARunningWindowIsAskedToShowItself) {
    Prepare(1);
    const auto appLock = InstanceLock::TryAcquire(ProgramFolder(), kApplicationLock);
    ASSERT_TRUE(appLock);
    auto listener = ShowUiListener::Open(ProgramFolder());
    ASSERT_TRUE(listener);

    auto r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 1);
    r = Start({"/silent", "/notray"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 0);
    r = Start({});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 1);
    EXPECT_EQ(TargetCount(target_), 0);
    EXPECT_EQ(Log(), u"");
}

TEST_F(ProgramStart, WindowStartWhileAnUnattendedRunIsActive) {
    const auto commandLineLock = InstanceLock::TryAcquire(ProgramFolder(), kCommandLineLock);
    ASSERT_TRUE(commandLineLock);
    auto r = Start({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("currently running in command line mode"), std::string::npos)
        << r.output;
    r = Start({"/auto"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
}

// A window start tests the command-line lock by taking it for a moment; an unattended start
// that meets it then must still end up holding it.
TEST_F(ProgramStart, UnattendedRunKeepsTheCommandLineLockAWindowStartWasTesting) {
    Prepare(1);
    auto testing = InstanceLock::TryAcquire(ProgramFolder(), kCommandLineLock);
    ASSERT_TRUE(testing);
    runsetup::Child run(Program(), {"/silent", "/sleep"}, Env());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    testing.reset();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!txt::Contains(Log(), u"Sleep 10 sec") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto window = Start({});
    EXPECT_EQ(window.exitCode, 0);
    EXPECT_NE(window.output.find("currently running in command line mode"), std::string::npos)
        << window.output;
    const auto r = run.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetCount(target_), 1);
}

// A program file of another name never starts an unattended run: it is a window start,
// and the settings loader refuses the name.
TEST_F(ProgramStart, AProgramOfAnotherNameNeverRunsUnattended) {
    const fs::path other = dir_->path() / "mailer";
    fs::copy_file(Program(), other);
    const auto r = runsetup::RunChild(other.string(), {"/silent"}, Env());
    EXPECT_EQ(r.exitCode, 255) << r.output;
    EXPECT_EQ(Log(), u"");
}

TEST_F(ProgramStart, SigtermStopsAfterTheCurrentMessage) {
    Prepare(300, 50);
    runsetup::Child child(Program(), {"/silent", txt::ToUtf8(txt::Format(u"/conid=%d", idA_))},
                          Env());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!txt::Contains(Log(), UiText(1422)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child.Signal(SIGTERM);
    const auto r = child.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::u16string log = Log();
    const std::int64_t rows = TargetCount(target_);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 300) << "the run ended before the signal";
    EXPECT_EQ(Occurrences(log, UiText(1422) + u" {"), rows);
    EXPECT_TRUE(
        txt::EndsWith(log, UiText(1404) + u"\n" + UiText(1403) + u"\n" + UiText(1432) + u"\n"))
        << txt::ToUtf8(log);
}

}  // namespace
}  // namespace mailtest
