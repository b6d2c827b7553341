// The program zarvindo as a process: instance rules, the switches of an unattended start,
// and a stop by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "app/start_up.h"
#include "core/config/config_setup.h"
#include "core/desktop/data_folder_lock.h"
#include "core/desktop/instance_lock.h"
#include "core/desktop/show_ui_request.h"
#include "core/settings/settings_loader.h"
#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/mailkit/email.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/modeless_folder.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;

using namespace std::chrono_literals;

// A slow server: after the first `pass` completed FETCH commands, the server's replies are
// held until Open() (at most 30 s), so that a run stays under way while the test starts
// others.
class FetchGate {
  public:
    explicit FetchGate(int pass) : pass_(pass) {}
    fixtures::LineProxy::Hook Hook() {
        return [this](std::string& line) {
            if (line.find(" OK Fetch completed") != std::string::npos) {
                std::unique_lock lock(mutex_);
                if (++completed_ > pass_) {
                    opened_.wait_for(lock, 30s, [this] { return open_; });
                }
            }
            return fixtures::LineAction{};
        };
    }
    void Open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    const int pass_;
    std::mutex mutex_;
    std::condition_variable opened_;
    int completed_ = 0;
    bool open_ = false;
};

// The start line of an unattended run of all connections.
std::u16string RunStartLine() {
    return UiText(1400) + u" Plovex Zarvindo 6.4.0 /silent";
}

const std::u16string kInstanceActiveLine =
    u"Another run or the main window is active; this start ends without running.";

class ProgramStart : public MailRunTest {
  protected:
    // Switches the configuration to German and returns the German texts the program reads.
    UiTextTable UseGerman() {
        std::ofstream(data_->Config() / "config.ini", std::ios::app) << "LANGFILE=deutsch.lang\n";
        UiTextTable german;
        EXPECT_TRUE(LoadLanguageFile(
            german, txt::FromUtf8(std::string(ZV_SOURCE_DIR) + "/resources/res/deutsch.lang")));
        return german;
    }

    // A mailbox with orders 1..n, an account and connections "A" and "B" on it; "A" treats
    // written messages as `oldMsg` says. The account reaches the server through the proxy on
    // `proxyPort` when one is given.
    void Prepare(int orders, int maxMsg = 100, int oldMsg = 0, int proxyPort = 0) {
        box_ = NewMailbox();
        for (int i = 1; i <= orders; ++i) {
            Drop(box_, 1000 + i);
        }
        target_ = SqliteTarget();
        int account = 0;
        if (proxyPort != 0) {
            runsetup::AccountSpec proxied =
                runsetup::MailboxAccount(Server(), box_, runsetup::kImap);
            proxied.port = proxyPort;
            proxied.maxMsg = maxMsg;
            account = runsetup::AddAccount(state_, proxied);
        } else {
            account = AddAccount(box_, runsetup::kImapTls, maxMsg);
        }
        auto a = Orders(account, target_);
        a.name = u"A";
        a.oldMsg = oldMsg;
        idA_ = AddConnection(a);
        auto b = Orders(account, target_);
        b.name = u"B";
        b.subject = u"no order matches this";
        idB_ = AddConnection(b);
        state_.configDatabase.Close();
    }

    // A mailbox with orders 1..n that carry a PDF invoice, and connection "A" that saves the
    // invoice as a file and keeps .eml copies.
    void PrepareWithInvoices(int orders, int maxMsg = 100) {
        box_ = NewMailbox();
        runsetup::MailOptions withInvoice;
        withInvoice.invoice = true;
        for (int i = 1; i <= orders; ++i) {
            Drop(box_, 3000 + i, withInvoice);
        }
        target_ = SqliteTarget();
        {
            odbc::Connection db;
            db.Connect(target_);
            db.Execute(u"ALTER TABLE orders ADD COLUMN invoice_file VARCHAR(255)");
        }
        auto spec = Orders(AddAccount(box_, runsetup::kImapTls, maxMsg), target_);
        spec.name = u"A";
        spec.fields.push_back({u"invoice_file", u"", 3101, 12, 255});
        idA_ = AddConnection(spec);
        state_.configDatabase.Close();
    }

    static std::string Program() { return txt::ToUtf8(ProgramPath()); }

    runsetup::ChildResult Start(const std::vector<std::string>& args) {
        return runsetup::RunChild(Program(), args, Env());
    }

    // Environments of the same configuration: a desktop session's (XDG_RUNTIME_DIR, a window
    // system) and cron's (no XDG_RUNTIME_DIR, a TMPDIR of its own, the configuration folder
    // named through a link).
    std::vector<std::string> DesktopEnv() const {
        std::vector<std::string> env = Env();
        for (const char* name : {"runtime", "tmp-desktop", "xdg"}) {
            fs::create_directories(dir_->path() / name);
            fs::permissions(dir_->path() / name, fs::perms::owner_all, fs::perm_options::replace);
        }
        env.push_back("XDG_RUNTIME_DIR=" + (dir_->path() / "runtime").string());
        env.push_back("TMPDIR=" + (dir_->path() / "tmp-desktop").string());
        env.push_back("XDG_CONFIG_HOME=" + (dir_->path() / "xdg").string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        return env;
    }
    std::vector<std::string> CronEnv() const {
        std::vector<std::string> env = Env();
        const fs::path link = dir_->path() / "config-link";
        if (!fs::exists(link)) {
            fs::create_directory_symlink(data_->Config(), link);
        }
        fs::create_directories(dir_->path() / "tmp-cron");
        env.push_back("XDG_RUNTIME_DIR");
        env.push_back("DISPLAY");
        env.push_back("WAYLAND_DISPLAY");
        env.push_back("TMPDIR=" + (dir_->path() / "tmp-cron").string());
        env.push_back(std::string(kConfigDirVariable) + "=" + link.string());
        return env;
    }

    // Another configuration of this data folder: a configuration folder of its own with the
    // same settings. `naming`: a desktop session's, found through XDG_CONFIG_HOME, whose
    // config.ini names the data folder through a link; otherwise one set for this start
    // only, which falls back to the same default data folder.
    std::vector<std::string> OtherConfigurationEnv(bool naming) const {
        const fs::path root = dir_->path() / (naming ? "xdg-other" : "config-other");
        const fs::path config = naming ? root / "Plovex" / "Zarvindo" : root;
        if (!fs::exists(config / "config.ini")) {
            fs::create_directories(config);
            for (fs::path level = config; level != dir_->path(); level = level.parent_path()) {
                fs::permissions(level, fs::perms::owner_all, fs::perm_options::replace);
            }
            fs::copy_file(data_->Config() / "config.ini", config / "config.ini");
            if (naming) {
                fs::create_directory_symlink(data_->Data(), dir_->path() / "data-link");
                std::ofstream(config / "config.ini", std::ios::app)
                    << "DATA=" << (dir_->path() / "data-link").string() << "\n";
            }
        }
        std::vector<std::string> env = Env();
        if (naming) {
            env.push_back(kConfigDirVariable);
            env.push_back("XDG_CONFIG_HOME=" + root.string());
        } else {
            env.push_back(std::string(kConfigDirVariable) + "=" + config.string());
        }
        return env;
    }

    // Runs the program; one that has not ended after `limit` (a window that opened where it
    // should not) is killed.
    static runsetup::ChildResult StartWithin(const std::vector<std::string>& args,
                                             const std::vector<std::string>& env,
                                             std::chrono::seconds limit) {
        runsetup::Child child(Program(), args, env);
        std::promise<void> ended;
        auto watchdog = std::async(std::launch::async, [&, done = ended.get_future()] {
            if (done.wait_for(limit) != std::future_status::ready) {
                child.Signal(SIGKILL);
            }
        });
        auto r = child.Wait();
        ended.set_value();
        watchdog.get();
        return r;
    }

    // Waits until a window has opened, past its data folder's lock: the log holds one
    // start line of a window more than `before` (up to 60 s).
    bool WindowOpened(std::int64_t before) {
        const std::u16string line = UiText(1400) + u" Plovex Zarvindo 6.4.0\n";
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (Occurrences(Log(), line) <= before) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::int64_t WindowStarts() {
        return Occurrences(Log(), UiText(1400) + u" Plovex Zarvindo 6.4.0\n");
    }

    // A window start that should open: once it has, it is ended (SIGTERM) and its output
    // returned.
    runsetup::ChildResult OpenWindow(const std::vector<std::string>& env) {
        const std::int64_t before = WindowStarts();
        runsetup::Child window(Program(), {}, env);
        EXPECT_TRUE(WindowOpened(before)) << "the window did not open";
        window.Signal(SIGTERM);
        return window.Wait();
    }

    // Waits until the day's log holds `part` (up to 60 s).
    bool LogShows(const std::u16string& part) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!txt::Contains(Log(), part)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Rows in the target and distinct orders among them.
    std::pair<std::int64_t, std::int64_t> RowsAndOrders() const {
        odbc::Connection db;
        db.Connect(target_);
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT COUNT(*), COUNT(DISTINCT order_no) FROM orders");
        EXPECT_TRUE(st.Fetch());
        return {st.GetInt(1).value_or(-1), st.GetInt(2).value_or(-1)};
    }

    // The whole day's log of this data folder.
    std::u16string Log() {
        logMark_ = 0;
        return RunLogText();
    }

    // With `run` held mid-run by `gate`: a window start says that a run is under way and
    // ends 0, a hidden one ends 0 without a word; then the run writes every order once.
    void ExpectWindowStartsGiveWay(runsetup::Child& run, FetchGate& gate) {
        ASSERT_TRUE(LogShows(RunStartLine()));
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(hidden ? "/auto" : "window");
            const auto window =
                StartWithin(hidden ? std::vector<std::string>{"/auto"} : std::vector<std::string>{},
                            DesktopEnv(), 60s);
            EXPECT_EQ(window.exitCode, 0) << window.output;
            EXPECT_EQ(
                window.output.find("currently running in command line mode") == std::string::npos,
                hidden)
                << window.output;
        }
        EXPECT_FALSE(txt::Contains(Log(), UiText(1432)))
            << "the run ended before the window starts";
        gate.Open();
        const auto r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
    }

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
        int exitCode;
    } cases[] = {
        // There is no connection 0: it did not run.
        {"conid without digits",
         {"/silent", "/conid=", "/sleep"},
         started + u" /conid=0",
         {},
         true,
         kExitConnectionFailed},
        {"sleep before conid",
         {"/silent", "/sleep", txt::ToUtf8(txt::Format(u"/conid=%d", idB_))},
         txt::Format(u"%s /conid=%d", started, idB_),
         {u"B"},
         false,
         0},
        {"upper case, all connections", {"/SILENT"}, started, {u"A", u"B"}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string before = Log();
        const auto r = Start(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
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
    // One ran and paused, the other found it running and ended at once, saying so.
    const auto& ran = a.seconds > b.seconds ? a : b;
    const auto& refused = a.seconds > b.seconds ? b : a;
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_EQ(refused.exitCode, kExitInstanceActive) << refused.output;
    EXPECT_NE(refused.output.find("another run or the main window is active"), std::string::npos)
        << refused.output;
    EXPECT_LT(refused.seconds, 5.0);
    EXPECT_GE(ran.seconds, 10.0);
    const std::u16string log = Log();
    EXPECT_EQ(Occurrences(log, kInstanceActiveLine), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1400) + u" Plovex Zarvindo"), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, UiText(1432)), 1);
    EXPECT_EQ(TargetCount(target_), 2);
}

// The window listens in a desktop session; the starts come from cron.
TEST_F(ProgramStart, ARunningWindowIsAskedToShowItself) {
    Prepare(1);
    const auto appLock = InstanceLock::TryAcquire(Locks(), kApplicationLock);
    ASSERT_TRUE(appLock);
    auto listener = ShowUiListener::Open(Locks());
    ASSERT_TRUE(listener);

    auto r = runsetup::RunChild(Program(), {"/silent"}, CronEnv());
    EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 1);
    r = runsetup::RunChild(Program(), {"/silent", "/notray"}, CronEnv());
    EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 0);
    r = runsetup::RunChild(Program(), {}, CronEnv());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(listener->TakeRequests(), 1);
    EXPECT_EQ(TargetCount(target_), 0);
    EXPECT_EQ(Log(), kInstanceActiveLine + u"\n" + kInstanceActiveLine + u"\n");
}

// In a German configuration a start that meets the window says so in German.
TEST_F(ProgramStart, AnActiveInstanceIsSaidInTheConfiguredLanguage) {
    Prepare(1);
    const UiTextTable german = UseGerman();
    const auto appLock = InstanceLock::TryAcquire(Locks(), kApplicationLock);
    ASSERT_TRUE(appLock);

    const auto r = runsetup::RunChild(Program(), {"/silent", "/notray"}, CronEnv());
    EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
    EXPECT_EQ(r.output, "zarvindo: " + txt::ToUtf8(german.at(1544)) + "\n");
    EXPECT_EQ(Log(), german.at(1545) + u"\n");
    EXPECT_EQ(TargetCount(target_), 0);
}

TEST_F(ProgramStart, WindowStartWhileAnUnattendedRunIsActive) {
    const auto commandLineLock = InstanceLock::TryAcquire(Locks(), kCommandLineLock);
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
    auto testing = InstanceLock::TryAcquire(Locks(), kCommandLineLock);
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

// A stop signal during the /sleep pause after the run ends the pause at once, with the
// signal's code.
TEST_F(ProgramStart, AStopSignalEndsTheSleepPauseAtOnce) {
    Prepare(1);
    runsetup::Child run(Program(), {"/silent", "/sleep"}, Env());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!txt::Contains(Log(), u"Sleep 10 sec") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    run.Signal(SIGTERM);
    const auto r = run.Wait();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(r.exitCode, kExitSignalBase + SIGTERM) << r.output;
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(TargetCount(target_), 1);
    EXPECT_EQ(Occurrences(Log(), UiText(1432)), 1);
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

// SIGTERM or SIGINT: the run finishes the message at hand and the session's end, and ends
// with 128 + the signal's number, as shells and service managers read it, without the
// pause asked for; what it did not get to stays on the server.
TEST_F(ProgramStart, AStopSignalFinishesTheCurrentMessageAndEndsWithItsCode) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));
        }
        Prepare(300, 50, 1);
        const std::u16string before = Log();
        runsetup::Child child(
            Program(), {"/silent", txt::ToUtf8(txt::Format(u"/conid=%d", idA_)), "/sleep"}, Env());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!txt::Contains(Log().substr(before.size()), UiText(1422)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child.Signal(signal);
        const auto r = child.Wait();
        EXPECT_EQ(r.exitCode, 128 + signal) << r.output;
        EXPECT_LT(r.seconds, 10.0);
        const std::u16string log = Log().substr(before.size());
        const std::int64_t rows = TargetCount(target_);
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, 300) << "the run ended before the signal";
        EXPECT_EQ(Occurrences(log, UiText(1422) + u" {"), rows);
        // Written messages were deleted at the session's end; the others stay.
        EXPECT_EQ(ImapCount(box_), 300 - rows) << txt::ToUtf8(log);
        EXPECT_TRUE(txt::Contains(log, txt::Format(u"\n%d %s\n", rows, UiText(1431))))
            << txt::ToUtf8(log);
        EXPECT_TRUE(
            txt::EndsWith(log, UiText(1404) + u"\n" + UiText(1403) + u"\n" + UiText(1432) + u"\n"))
            << txt::ToUtf8(log);
    }
}

// A message whose .eml copy cannot be saved (the folder replaced by a file) is not written
// and stays on the server, and the run ends 5; with the folder back the next run writes it.
TEST_F(ProgramStart, ACopyThatCannotBeSavedEndsFive) {
    Prepare(2, 100, 1);
    const std::string eml = txt::ToUtf8(state_.emlFolder.substr(0, state_.emlFolder.size() - 1));
    fs::remove_all(eml);
    fixtures::WriteFileBytes(eml, "not a folder");
    auto r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
    EXPECT_EQ(TargetCount(target_), 0);
    EXPECT_EQ(ImapCount(box_), 2);
    EXPECT_EQ(Occurrences(Log(), u"ERROR: Cannot save .eml to:" + txt::FromUtf8(eml) + u"/"), 2)
        << txt::ToUtf8(Log());

    fs::remove(eml);
    r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetCount(target_), 2);
    EXPECT_EQ(ImapCount(box_), 0);
}

// kill -9 in the middle of a run of messages with attachments: under their final names
// there are only complete .eml copies and attachment files; the next run writes every
// order, at most one of them twice (the one whose row was written just before the kill).
TEST_F(ProgramStart, KillDuringARunLeavesNoPartialFile) {
    constexpr int kOrders = 300;
    PrepareWithInvoices(kOrders, 50);

    runsetup::Child child(Program(), {"/silent"}, Env());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Occurrences(Log(), UiText(1422) + u" {") < 40 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child.Signal(SIGKILL);
    const auto killed = child.Wait();
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    ASSERT_LT(TargetCount(target_), kOrders) << "the run ended before the kill";

    // Only complete files under final names: every copy parses with its whole invoice,
    // every attachment file is a whole invoice.
    int emls = 0;
    int attachments = 0;
    for (const auto& e : fs::recursive_directory_iterator(data_->Data())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.starts_with(".")) {
            continue;
        }
        const std::string bytes = fixtures::ReadFileBytes(e.path());
        if (e.path().extension() == ".eml") {
            ++emls;
            const auto mail = mailkit::Email::FromMime(bytes);
            ASSERT_TRUE(mail) << e.path();
            ASSERT_EQ(mail->NumAttachments(), 1) << e.path();
            EXPECT_TRUE(mail->GetAttachmentData(0).ends_with("%%EOF\n")) << e.path();
        } else if (e.path().extension() == ".pdf") {
            ++attachments;
            EXPECT_TRUE(bytes.starts_with("%PDF-1.4") && bytes.ends_with("%%EOF\n")) << e.path();
        }
    }
    EXPECT_GT(emls, 0);
    EXPECT_GT(attachments, 0);

    const auto rerun = Start({"/silent"});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    odbc::Connection db;
    db.Connect(target_);
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(DISTINCT order_no), COUNT(*) FROM orders");
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.GetInt(1).value_or(-1), kOrders) << "an order was lost";
    EXPECT_LE(st.GetInt(2).value_or(-1), kOrders + 1) << "more than one order written twice";
}

// A start with umask 022: whatever the program makes in its settings and data folders is
// its owner's only, and what an older version left open is tightened, with one line.
TEST_F(ProgramStart, EverythingWrittenIsPrivate) {
    PrepareWithInvoices(2);
    fs::create_directories(data_->Data() / "logs" / "old");
    fixtures::WriteFileBytes(data_->Data() / "logs" / "old" / "2020-01-01.txt", "old");
    ::chmod((data_->Data() / "logs" / "old").c_str(), 0755);
    ::chmod((data_->Data() / "logs" / "old" / "2020-01-01.txt").c_str(), 0644);
    const mode_t old = ::umask(022);
    const auto r = Start({"/silent"});
    ::umask(old);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetCount(target_), 2);
    const std::u16string log = Log();
    EXPECT_EQ(Occurrences(log, u"Access to 2 files and folders of the program was limited"), 1)
        << txt::ToUtf8(log);

    int files = 0;
    for (const fs::path& root : {data_->Config(), data_->Data()}) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            struct stat st {};
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(st.st_mode & 0777, 0700u) << e.path();
            } else {
                ++files;
                EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
            }
        }
    }
    EXPECT_GE(files, 7);  // config.ini, database, log, 2 copies, 2 invoices
}

// Exit codes of an unattended run: 0 only when every connection ran.
TEST_F(ProgramStart, ExitCodeSaysWhetherEveryConnectionRan) {
    Prepare(1);
    EXPECT_EQ(Start({"/silent"}).exitCode, 0);
    {
        const auto lock = state_.configDatabase.Lock();
        ASSERT_TRUE(OpenConfigDatabase(state_));
    }
    // A connection whose server refuses: the run goes on, and the exit code says so.
    runsetup::AccountSpec refused;
    refused.port = fixtures::UnusedLoopbackPort();
    refused.user = u"user";
    refused.password = u"secret";
    auto c = Orders(runsetup::AddAccount(state_, refused), target_);
    c.name = u"C refused";
    AddConnection(c);
    state_.configDatabase.Close();
    Drop(box_, 1002);
    const auto r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
    EXPECT_EQ(TargetCount(target_), 2) << "connections A and B still ran";
}

// A window opened in a desktop session and runs started from cron (no XDG_RUNTIME_DIR, a
// TMPDIR of their own, the configuration folder named through a link) keep out of each
// other's way: while the window is open a run ends 3 and writes nothing; while a run is
// under way a window start says so (nothing with /auto) and ends.
TEST_F(ProgramStart, WindowAndCronRunsExcludeEachOther) {
    FetchGate gate(0);
    fixtures::LineProxy slow(Server().ImapPort(), gate.Hook());
    Prepare(8, 100, 0, slow.Port());
    const fs::path socket = Locks().path() / kShowUiSocket;
    {
        runsetup::Child window(Program(), {}, DesktopEnv());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::is_socket(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(fs::is_socket(socket)) << "the window did not open";
        const auto r = StartWithin({"/silent"}, CronEnv(), 60s);
        EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
        EXPECT_EQ(TargetCount(target_), 0);
        const std::u16string log = Log();
        EXPECT_EQ(Occurrences(log, kInstanceActiveLine), 1) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, RunStartLine())) << txt::ToUtf8(log);
        window.Signal(SIGTERM);
        window.Wait();
    }

    runsetup::Child run(Program(), {"/silent"}, CronEnv());
    ExpectWindowStartsGiveWay(run, gate);
}

// Two runs of the same configuration from different environments (a desktop session and
// cron), the first on a slow server: the second ends 3 at once, and every order is written
// exactly once.
TEST_F(ProgramStart, RunsFromDifferentEnvironmentsExcludeEachOther) {
    FetchGate gate(3);
    fixtures::LineProxy slow(Server().ImapPort(), gate.Hook());
    Prepare(8, 100, 0, slow.Port());
    runsetup::Child first(Program(), {"/silent"}, DesktopEnv());
    ASSERT_TRUE(LogShows(UiText(1422)));
    const auto second = StartWithin({"/silent"}, CronEnv(), 60s);
    EXPECT_EQ(second.exitCode, kExitInstanceActive) << second.output;
    EXPECT_NE(second.output.find("another run or the main window is active"), std::string::npos)
        << second.output;
    EXPECT_LT(second.seconds, 5.0);
    EXPECT_FALSE(txt::Contains(Log(), UiText(1432))) << "the first run ended before the second";
    gate.Open();
    const auto r = first.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
    const std::u16string log = Log();
    EXPECT_EQ(Occurrences(log, RunStartLine()), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, kInstanceActiveLine), 1) << txt::ToUtf8(log);
}

// A lock folder that is not a private folder of this user (here a link that someone could
// have planted in place of the locks folder) stops every start: the run ends 4 and says why
// on standard error and in the log, and writes nothing; a window start says the same, not
// that a command-line run is active. Nothing is made through the link.
TEST_F(ProgramStart, LockFolderThatIsNotPrivateStopsTheStart) {
    Prepare(1);
    const fs::path locks = data_->Config() / "locks";
    const fs::path elsewhere = dir_->path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
    fs::remove_all(locks);
    fs::create_directory_symlink(elsewhere, locks);
    struct Case {
        const char* name;
        std::vector<std::string> env;
        fs::path configFolder;  // as that start names it
    };
    for (const Case& c : {Case{"cron", CronEnv(), dir_->path() / "config-link"},
                          Case{"desktop", DesktopEnv(), data_->Config()}}) {
        SCOPED_TRACE(c.name);
        const std::string reason = "No private folder for the instance locks can be had: " +
                                   (c.configFolder / "locks").string() +
                                   " is not a private folder of this user.";
        const std::u16string before = Log();
        auto r = runsetup::RunChild(Program(), {"/silent"}, c.env);
        EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
        EXPECT_NE(r.output.find(reason), std::string::npos) << r.output;
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(log, txt::FromUtf8(reason) + u"\n");
        EXPECT_EQ(TargetCount(target_), 0);

        r = StartWithin({}, c.env, 60s);
        EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
        EXPECT_NE(r.output.find(reason), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("command line mode"), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// Two configurations of one data folder (one set for a start only, which falls back to the
// default data folder, and a desktop session's whose config.ini names the folder through a
// link): while a run of this configuration is under way on a slow server, a run of either
// other ends 3 at once, and every order is written once. Afterwards the other
// configuration runs on the same history.
TEST_F(ProgramStart, RunsOfConfigurationsSharingADataFolderExcludeEachOther) {
    FetchGate gate(3);
    fixtures::LineProxy slow(Server().ImapPort(), gate.Hook());
    Prepare(8, 100, 0, slow.Port());
    runsetup::Child first(Program(), {"/silent"}, Env());
    ASSERT_TRUE(LogShows(UiText(1422)));
    for (const bool naming : {false, true}) {
        SCOPED_TRACE(naming ? "names the data folder" : "falls back to the default data folder");
        const auto second = StartWithin({"/silent"}, OtherConfigurationEnv(naming), 60s);
        EXPECT_EQ(second.exitCode, kExitInstanceActive) << second.output;
        EXPECT_NE(second.output.find("another run or the main window is active"), std::string::npos)
            << second.output;
        EXPECT_LT(second.seconds, 5.0);
    }
    EXPECT_FALSE(txt::Contains(Log(), UiText(1432))) << "the first run ended before the others";
    gate.Open();
    const auto r = first.Wait();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
    const std::u16string log = Log();
    EXPECT_EQ(Occurrences(log, RunStartLine()), 1) << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, kInstanceActiveLine), 2) << txt::ToUtf8(log);

    const auto other = StartWithin({"/silent"}, OtherConfigurationEnv(true), 60s);
    EXPECT_EQ(other.exitCode, 0) << other.output;
    EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
}

// A window of one configuration and starts of another configuration of its data folder:
// while the window is open a run ends 3 and writes nothing, and a window start says that
// the program is already running and ends; while a run of the other configuration is under
// way, a window start says that a command-line run is active (nothing with /auto) and ends.
TEST_F(ProgramStart, AWindowAndStartsOfAnotherConfigurationExcludeEachOther) {
    FetchGate gate(0);
    fixtures::LineProxy slow(Server().ImapPort(), gate.Hook());
    Prepare(8, 100, 0, slow.Port());
    const fs::path socket = Locks().path() / kShowUiSocket;
    std::vector<std::string> otherDesktop = OtherConfigurationEnv(true);
    otherDesktop.push_back("QT_QPA_PLATFORM=offscreen");
    {
        runsetup::Child window(Program(), {}, DesktopEnv());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!fs::is_socket(socket) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(fs::is_socket(socket)) << "the window did not open";
        auto r = StartWithin({"/silent"}, OtherConfigurationEnv(true), 60s);
        EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
        EXPECT_EQ(TargetCount(target_), 0);
        const std::u16string log = Log();
        EXPECT_EQ(Occurrences(log, kInstanceActiveLine), 1) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, RunStartLine())) << txt::ToUtf8(log);

        r = StartWithin({}, otherDesktop, 60s);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(txt::ToUtf8(UiText(1304))), std::string::npos) << r.output;
        EXPECT_EQ(Occurrences(Log(), UiText(1400) + u" Plovex Zarvindo 6.4.0\n"), 1)
            << "the second window opened";
        window.Signal(SIGTERM);
        window.Wait();
    }

    runsetup::Child run(Program(), {"/silent"}, OtherConfigurationEnv(true));
    ExpectWindowStartsGiveWay(run, gate);
}

// A lock file that another user could have placed (here: another user's) is never taken:
// every run ends 4 and says why, on standard error and in the log, and the file stays as
// it is. A window start ends 4 for an instance lock; for the data folder's lock it opens
// without it, as for a data folder it cannot reach, and says why.
TEST_F(ProgramStart, LocksOfAnotherUserStopEveryStart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs root to be made";
    }
    Prepare(1);
    const fs::path own = Locks().path();
    const fs::path dataLock = data_->Data() / kDataFolderLockFile;
    struct Case {
        const char* name;
        fs::path file;
        std::string reason;
        bool windowOpens;
    };
    const std::string instance = "No private lock file for the instance can be had: ";
    const std::string data = "No private lock of the data folder can be had: ";
    const std::string file = " is not a private file of this user.";
    const Case cases[] = {
        {"application lock", own / kApplicationLock,
         instance + (own / kApplicationLock).string() + file, false},
        {"command-line lock", own / kCommandLineLock,
         instance + (own / kCommandLineLock).string() + file, false},
        {"data folder lock", dataLock, data + dataLock.string() + file, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteFileBytes(c.file, "theirs");
        ASSERT_EQ(::chown(c.file.c_str(), 65534, 65534), 0);
        const std::u16string before = Log();
        for (int start = 0; start < 2; ++start) {
            const auto r = Start({"/silent"});
            EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
            EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        }
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(Occurrences(log, txt::FromUtf8(c.reason)), 2) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, RunStartLine())) << txt::ToUtf8(log);
        if (c.windowOpens) {
            const auto window = OpenWindow(DesktopEnv());
            EXPECT_NE(window.output.find(c.reason + " " + Ui(1542)), std::string::npos)
                << window.output;
        } else {
            const auto window = StartWithin({}, DesktopEnv(), 60s);
            EXPECT_EQ(window.exitCode, kExitNoLockFolder) << window.output;
            EXPECT_NE(window.output.find(c.reason), std::string::npos) << window.output;
            EXPECT_EQ(window.output.find("command line mode"), std::string::npos) << window.output;
        }
        EXPECT_EQ(TargetCount(target_), 0);
        struct stat st {};
        ASSERT_EQ(::lstat(c.file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(fixtures::ReadFileBytes(c.file), "theirs");
        fs::remove(c.file);
    }
    const auto r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetCount(target_), 1);
}

// A refused instance lock is said in the language config.ini names, as the data folder's
// lock is: on standard error and in the log of a run, and in the window's box (which the
// offscreen window writes to standard error). A FIFO at the application lock and a lock
// folder that is a link, each in a German configuration.
TEST_F(ProgramStart, InstanceLockRefusalsAreSaidInTheConfiguredLanguage) {
    Prepare(1);
    const UiTextTable german = UseGerman();
    const auto de = [&](int n) { return txt::ToUtf8(german.at(n)); };
    const fs::path own = Locks().path();
    const fs::path locks = data_->Config() / "locks";
    const fs::path elsewhere = dir_->path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
        std::string reason;
    };
    const Case cases[] = {
        {"a FIFO at the application lock",
         [&] {
             fs::remove(own / kApplicationLock);
             ASSERT_EQ(::mkfifo((own / kApplicationLock).c_str(), 0600), 0);
         },
         [&] { fs::remove(own / kApplicationLock); },
         de(1568) + " " + (own / kApplicationLock).string() + " " + de(1551) + "."},
        {"a lock folder that is a link",
         [&] {
             fs::rename(locks, dir_->path() / "locks-away");
             fs::create_directories(elsewhere);
             fs::create_directory_symlink(elsewhere, locks);
         },
         [&] {
             fs::remove(locks);
             fs::rename(dir_->path() / "locks-away", locks);
         },
         de(1569) + " " + locks.string() + " " + de(1564) + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const std::u16string before = Log();
        const auto r = Start({"/silent"});
        EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
        EXPECT_EQ(r.output, "zarvindo: " + c.reason + "\n");
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(log, txt::FromUtf8(c.reason) + u"\n");

        const auto window = StartWithin({}, DesktopEnv(), 60s);
        EXPECT_EQ(window.exitCode, kExitNoLockFolder) << window.output;
        EXPECT_NE(window.output.find("Plovex Zarvindo: " + c.reason), std::string::npos)
            << window.output;
        c.mend();
    }
    EXPECT_EQ(Start({"/silent"}).exitCode, 0);
    EXPECT_EQ(TargetCount(target_), 1);
}

// A configuration database that another user could have placed (a link to a database
// elsewhere, a link to nothing, another user's file, a FIFO, a link as its -wal) is never
// opened: every run ends 4 and says why, on standard error and in the log; the window opens
// after a box that says why, so that another data folder can be chosen. Nothing is made or
// changed at a link's target; once the database is this user's own again, the run runs.
TEST_F(ProgramStart, AConfigurationDatabaseAnotherUserCouldHavePlacedIsRefused) {
    Prepare(1);
    const fs::path database = data_->Data() / "zarvindo.db";
    const fs::path saved = dir_->path() / "saved.db";
    const fs::path elsewhere = dir_->path() / "elsewhere.db";
    fs::copy_file(database, saved);
    struct Case {
        const char* name;
        fs::path placed;
        std::function<bool()> place;  // false: cannot be shown here
    };
    const Case cases[] = {
        {"a link to a database elsewhere", database,
         [&] {
             fs::copy_file(saved, elsewhere);
             fs::create_symlink(elsewhere, database);
             return true;
         }},
        {"a link to nothing", database,
         [&] {
             fs::create_symlink(elsewhere, database);
             return true;
         }},
        {"another user's file", database,
         [&] {
             fs::copy_file(saved, database);
             return ::geteuid() == 0 && ::chown(database.c_str(), 65534, 65534) == 0;
         }},
        {"a FIFO", database, [&] { return ::mkfifo(database.c_str(), 0600) == 0; }},
        {"a link as its -wal", data_->Data() / "zarvindo.db-wal",
         [&] {
             fs::copy_file(saved, database);
             fs::create_symlink(elsewhere, data_->Data() / "zarvindo.db-wal");
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(database);
        fs::remove(elsewhere);
        if (!c.place()) {
            continue;
        }
        const bool linkedFile = fs::exists(elsewhere);
        const std::string reason =
            "The configuration database cannot be used: " + c.placed.string() +
            " is not a private file of this user.";
        const std::u16string before = Log();
        const auto r = StartWithin({"/silent"}, Env(), 60s);
        EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
        EXPECT_NE(r.output.find(reason), std::string::npos) << r.output;
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(Occurrences(log, txt::FromUtf8(reason)), 1) << txt::ToUtf8(log);
        EXPECT_FALSE(txt::Contains(log, RunStartLine())) << txt::ToUtf8(log);

        const auto window = OpenWindow(DesktopEnv());
        EXPECT_NE(window.output.find(reason + " " + Ui(1542)), std::string::npos) << window.output;

        EXPECT_EQ(TargetCount(target_), 0);
        EXPECT_EQ(fs::exists(elsewhere), linkedFile);
        if (linkedFile) {
            EXPECT_EQ(fixtures::ReadFileBytes(elsewhere), fixtures::ReadFileBytes(saved));
        }
        for (const char* companion : {"-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(fs::exists(elsewhere.string() + companion)) << companion;
        }
        fs::remove(c.placed);
    }
    fs::remove(database);
    fs::copy_file(saved, database);
    const auto r = Start({"/silent"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetCount(target_), 1);
}

// Locks of this user open to others (a copy from a stick, another tool's umask) hold
// nothing another user placed: they are limited to their owner and used, and the log says
// so.
TEST_F(ProgramStart, LocksOpenToOthersAreLimitedToTheirOwner) {
    Prepare(3);
    const fs::path own = Locks().path();
    struct Case {
        const char* name;
        fs::path entry;
        mode_t wide;
        mode_t narrowed;
    };
    const Case cases[] = {
        {"data folder lock", data_->Data() / kDataFolderLockFile, 0644, 0600},
        {"application lock", own / kApplicationLock, 0666, 0600},
        {"lock folder", data_->Config() / "locks", 0777, 0700},
        {"computer's lock folder", own, 0755, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::exists(c.entry)) {
            fixtures::WriteFileBytes(c.entry, "");
        }
        ASSERT_EQ(::chmod(c.entry.c_str(), c.wide), 0);
        const std::u16string before = Log();
        const auto r = Start({"/silent"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        struct stat st {};
        ASSERT_EQ(::lstat(c.entry.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.narrowed);
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(Occurrences(log, u"Access to " + txt::FromUtf8(c.entry.string()) +
                                       u" was limited to its owner."),
                  1)
            << txt::ToUtf8(log);
    }
    EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
}

// The data folder on a file system that keeps no Unix modes (a share, a FAT stick; bindfs
// stands in): every file shows 0644 and chmod does nothing. Runs write their rows, once
// per order, and say once per start that the folder keeps no modes; the window opens and
// holds the folder against another configuration's run. What another user could have
// placed as the lock file (another user's file, a link, a FIFO) still ends every run 4.
TEST_F(ProgramStart, ADataFolderOnAFileSystemWithoutModes) {
    fixtures::ModelessFolder share(dir_->path() / "mount");
    ZV_SKIP_WITHOUT_FUSE(share);
    state_.configDatabase.Close();
    fs::remove_all(data_->Data());
    fs::create_directory_symlink(share.path(), data_->Data());
    data_->Load(state_, ProgramPath());
    Prepare(8);
    const std::u16string folder = txt::FromUtf8(data_->Data().string() + "/");
    const std::u16string modeless = UiText(1549) + u" " + folder;

    for (int start = 0; start < 2; ++start) {
        const std::u16string before = Log();
        const auto r = Start({"/silent"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
        const std::u16string log = Log().substr(before.size());
        EXPECT_EQ(Occurrences(log, modeless), 1) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, UiText(1432)), 1) << txt::ToUtf8(log);
    }
    struct stat st {};
    ASSERT_EQ(::stat((data_->Data() / kDataFolderLockFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the mount did not show a fixed mode";

    {
        const std::int64_t before = WindowStarts();
        runsetup::Child window(Program(), {}, DesktopEnv());
        ASSERT_TRUE(WindowOpened(before)) << "the window did not open";
        const auto r = StartWithin({"/silent"}, OtherConfigurationEnv(true), 60s);
        EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
        window.Signal(SIGTERM);
        const auto w = window.Wait();
        EXPECT_EQ(w.output.find(Ui(1550)), std::string::npos) << w.output;
    }

    const fs::path placed = share.beneath() / kDataFolderLockFile;
    const std::string reason = "No private lock of the data folder can be had: " +
                               (data_->Data() / kDataFolderLockFile).string() +
                               " is not a private file of this user.";
    struct Case {
        const char* name;
        std::function<bool()> place;  // false: cannot be shown here
    };
    const Case cases[] = {
        {"another user's file",
         [&] {
             fixtures::WriteFileBytes(placed, "");
             return ::geteuid() == 0 && ::chown(placed.c_str(), 65534, 65534) == 0;
         }},
        {"a link",
         [&] {
             fixtures::WriteFileBytes(dir_->path() / "elsewhere", "kept");
             fs::create_symlink(dir_->path() / "elsewhere", placed);
             return true;
         }},
        {"a FIFO", [&] { return ::mkfifo(placed.c_str(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(placed);
        if (!c.place()) {
            continue;
        }
        const auto r = StartWithin({"/silent"}, Env(), 60s);
        EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
        EXPECT_NE(r.output.find(reason), std::string::npos) << r.output;
    }
    fs::remove(placed);
    // So is what stands at the configuration database's place; this user's database there,
    // shown open to others, is used (the runs above).
    const fs::path wal = share.beneath() / "zarvindo.db-wal";
    fs::create_symlink(dir_->path() / "elsewhere", wal);
    const auto r = StartWithin({"/silent"}, Env(), 60s);
    EXPECT_EQ(r.exitCode, kExitNoLockFolder) << r.output;
    EXPECT_NE(r.output.find("The configuration database cannot be used: " +
                            (data_->Data() / "zarvindo.db-wal").string() +
                            " is not a private file of this user."),
              std::string::npos)
        << r.output;
    fs::remove(wal);
    EXPECT_EQ(fixtures::ReadFileBytes(dir_->path() / "elsewhere"), "kept");
    EXPECT_EQ(RowsAndOrders(), std::make_pair(std::int64_t{8}, std::int64_t{8}));
    EXPECT_EQ(Start({"/silent"}).exitCode, 0);
}

}  // namespace
}  // namespace mailtest
