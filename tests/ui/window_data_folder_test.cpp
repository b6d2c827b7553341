// The lock of the data folder in a window that opened without it: its data folder could
// not be reached at the start (a share mounted after the logon), or its lock file could not
// be used. The window opens so that another folder can be chosen, and takes the lock before
// its first run, against runs of another configuration on the same folder (the real
// program, started as cron starts it).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop/data_folder_lock.h"
#include "core/desktop/lock_folder.h"
#include "core/settings/settings_loader.h"
#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/fixtures/log_lines.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/runsetup/child_process.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/page_fixture.h"
#include "tests/ui/window_fixture.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WindowDataFolder : public WindowTest {
  protected:
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& shown : boxes_.shown) {
            texts.push_back(shown.text);
        }
        return texts;
    }
    long LogFileLines(const std::u16string& text) const {
        const auto lines = LogFile();
        return std::count(lines.begin(), lines.end(), text);
    }
    // Another configuration of the same data folder: its own configuration folder with the
    // same settings (DATA names the folder); the environment of its starts.
    std::vector<std::string> OtherConfiguration() const {
        const fs::path config = dir_.path() / "config-other";
        if (!fs::exists(config)) {
            fs::create_directories(config);
            fs::permissions(config, fs::perms::owner_all, fs::perm_options::replace);
            fs::copy_file(data_->Config() / "config.ini", config / "config.ini");
        }
        return {std::string(kConfigDirVariable) + "=" + config.string(),
                "XDG_CONFIG_HOME=" + (dir_.path() / "xdg").string()};
    }
};

// Whichever starts first, the window's run or a run of another configuration on the same
// folder, the other does not run beside it: every order is written once. A run the window
// cannot have the lock for is refused as a start would be: in the log, in a box when the
// user asked for it, not for a timed run.
TEST_F(WindowDataFolder, AWindowOpenedWithoutItsFolderLocksItBeforeItsFirstRun) {
    fixtures::DovecotServer& server = fixtures::DovecotServer::Shared();
    std::atomic<bool> hold{false};
    std::atomic<bool> holding{false};
    fixtures::LineProxy proxy(server.ImapPort(), [&](std::string& line) {
        if (!hold || line.find("Select completed") == std::string::npos) {
            return fixtures::LineAction{};
        }
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (hold && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return fixtures::LineAction{};
    });
    const fixtures::MailAccount box = server.AddAccount("pw-unreached");
    std::vector<int> orders;
    const auto drop = [&](int first, int last) {
        for (int n = first; n <= last; ++n) {
            server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(n)));
            orders.push_back(runsetup::SampleOrder(n).number);
        }
        std::sort(orders.begin(), orders.end());
    };

    // A folder of the user's choice (the default data folder is made at every start).
    const fs::path share = dir_.path() / "share";
    fs::create_directories(share);
    fs::permissions(share, fs::perms::owner_all, fs::perm_options::replace);
    Start({"DATA=" + share.string()});
    runsetup::AccountSpec account = runsetup::MailboxAccount(server, box, runsetup::kImap);
    account.server = u"127.0.0.1";
    account.port = proxy.Port();
    runsetup::ConnectionSpec connection;
    connection.accountId = runsetup::AddAccount(state_, account);
    connection.connectString = runsetup::CreateOrdersTable(
        fixtures::SqliteConnectString((dir_.path() / "target.db").string()), false);
    connection.table = u"orders";
    connection.fields = runsetup::OrderFields(false);
    runsetup::AddConnection(state_, connection);
    const std::u16string target = connection.connectString;
    const std::string program = txt::ToUtf8(ProgramPath());
    const std::vector<std::string> other = OtherConfiguration();
    const fs::path away = dir_.path() / "away";

    // The next start of the window finds its data folder missing; then the folder appears.
    const auto startWithoutFolder = [&] {
        boxes_.shown.clear();
        Restart([&] {
            state_.configDatabase.Close();
            fs::rename(share, away);
        });
        EXPECT_EQ(boxes_.shown.size(), 1u) << "the configuration database cannot be opened";
        EXPECT_TRUE(window_->isVisible());
        EXPECT_FALSE(state_.dataFolderLock);
        boxes_.shown.clear();
        fs::rename(away, share);
    };

    {
        SCOPED_TRACE("the window's run first");
        startWithoutFolder();
        drop(1, 4);
        hold = true;
        window_->OnRunButton();
        ASSERT_TRUE(ServeUntil([&] { return holding.load(); }));
        EXPECT_TRUE(state_.dataFolderLock);
        const auto r = runsetup::RunChild(program, {"/silent"}, other, 60s);
        EXPECT_EQ(r.exitCode, kExitInstanceActive) << r.output;
        hold = false;
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        EXPECT_EQ(OrderNumbers(target), orders);
    }
    {
        SCOPED_TRACE("the other configuration's run first");
        startWithoutFolder();
        drop(5, 8);
        hold = true;
        holding = false;
        runsetup::Child run(program, {"/silent"}, other);
        ASSERT_TRUE(ServeUntil([&] { return holding.load(); }));
        const std::u16string refused = UiText(1555) + u" " + UiText(1541);
        window_->OnRunButton();
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{refused});
        EXPECT_FALSE(state_.runInProgress);
        state_.timerMinutes = 5;
        state_.timerReference = noon_ - 600;
        window_->OnTimer();
        state_.timerMinutes = 0;
        EXPECT_EQ(boxes_.shown.size(), 1u) << "a box for a timed run";
        EXPECT_FALSE(state_.runInProgress);
        EXPECT_EQ(LogFileLines(refused), 2);
        EXPECT_FALSE(state_.dataFolderLock);
        hold = false;
        const auto r = run.Wait();
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(OrderNumbers(target), orders);

        window_->OnRunButton();
        EXPECT_TRUE(state_.dataFolderLock);
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
        EXPECT_EQ(OrderNumbers(target), orders);
    }
    EXPECT_EQ(orders.size(), 8u);
}

// A window whose lock file cannot be used (here a FIFO in its place) opens as for a folder
// it cannot reach, saying why in the UI language, so that another folder can be chosen;
// its runs are refused with the same reason until the file can be used.
TEST_F(WindowDataFolder, AWindowWhoseLockFileCannotBeUsedOpens) {
    Start({"LANGFILE=deutsch.lang"});
    const fs::path lock = data_->Data() / kDataFolderLockFile;
    fs::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    boxes_.shown.clear();
    Restart();
    ASSERT_EQ(state_.germanUi, 1);
    const std::u16string problem = u"Für den Datenordner ist keine private Sperre zu bekommen: " +
                                   txt::FromUtf8(lock.string()) +
                                   u" ist keine private Datei dieses Benutzers.";
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{problem + u" " + UiText(1542)});
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(state_.dataFolderLock);

    boxes_.shown.clear();
    window_->OnRunButton();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{problem + u" " + UiText(1541)});
    EXPECT_FALSE(state_.runInProgress);
    EXPECT_TRUE(fs::is_fifo(lock));

    fs::remove(lock);
    boxes_.shown.clear();
    window_->OnRunButton();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(state_.dataFolderLock);
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    EXPECT_EQ(DataFolderLock::Take(txt::FromUtf8(data_->Data().string() + "/"),
                                   DataFolderLock::Holder::Run)
                  .outcome,
              DataFolderLock::Outcome::HeldByWindow);
}

}  // namespace
}  // namespace uitest
