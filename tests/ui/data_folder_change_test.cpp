// The data folder changed from the settings page of the real window, with runs against the
// private Dovecot into a SQLite target: the change never lands under a run, and the timer
// starts no run while the folder is being chosen.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/desktop/data_folder_lock.h"
#include "core/state/tray_icon.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/line_proxy.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/runsetup/held_database.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/window_fixture.h"
#include "ui/pages/page_template.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DataFolderChange : public WindowTest {
  protected:
    void Choose() { DispatchLink(window_->links(), LinkTo(u"datafolder")); }
    // Lines of the log list that end with `text`, once the lines on their way are in.
    long Lines(const std::u16string& text) {
        Serve();
        const auto lines = LogListLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::u16string& l) { return l.ends_with(text); });
    }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& shown : boxes_.shown) {
            texts.push_back(shown.text);
        }
        return texts;
    }
    std::u16string DataSetting() const {
        return ini::ReadString(state_.settingsFile, u"CONFIG", u"DATA", u"");
    }
};

// A run started from the tray menu while the folder chooser is open (held with the mailbox
// opened, before the history is asked about its messages, until the choice is made): the
// choice is refused with the text of a run in progress, the data folder stays, and
// neither that run nor the next writes a message a second time.
TEST_F(DataFolderChange, AFolderChosenWhileARunIsUnderWayIsRefused) {
    fixtures::DovecotServer& server = fixtures::DovecotServer::Shared();
    std::atomic<bool> hold{false};
    std::atomic<bool> holding{false};
    fixtures::LineProxy proxy(server.ImapPort(), [&](std::string& line) {
        if (!hold || line.find("Select completed") == std::string::npos) {
            return fixtures::LineAction{};
        }
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (hold && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return fixtures::LineAction{};
    });
    const fixtures::MailAccount box = server.AddAccount("pw-folder");
    const auto drop = [&](int n) {
        server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(n)));
    };
    drop(1);
    drop(2);
    drop(3);

    Start();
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
    const auto number = [](int n) { return runsetup::SampleOrder(n).number; };

    window_->OnRunButton();
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    ASSERT_EQ(OrderNumbers(target), (std::vector<int>{number(1), number(2), number(3)}));

    drop(4);
    const std::u16string dataFolder = state_.dataFolder;
    const std::u16string dataSetting = DataSetting();
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    hold = true;
    dialogs_.chooseFolder = [&] {
        emit window_->trayIcon().command(TrayIcon::kCmdRun);
        EXPECT_TRUE(ServeUntil([&] { return holding.load(); }));
        return txt::FromUtf8(elsewhere.string());
    };
    Choose();
    ASSERT_EQ(dialogs_.Names(), std::vector<std::string>{"ChooseFolder"});
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{UiText(1401)});
    EXPECT_EQ(state_.dataFolder, dataFolder);
    EXPECT_EQ(DataSetting(), dataSetting);
    EXPECT_TRUE(fs::is_empty(elsewhere));

    hold = false;
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    const std::vector<int> all{number(1), number(2), number(3), number(4)};
    EXPECT_EQ(OrderNumbers(target), all);
    window_->OnRunButton();
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    EXPECT_EQ(OrderNumbers(target), all);
}

// A tick of the timer while the chooser is open starts no run, whether the chooser is then
// cancelled or a folder is chosen; the next tick after it has closed starts the run due.
TEST_F(DataFolderChange, TheTimerStartsNoRunWhileTheFolderIsChosen) {
    Start({"TIMER=5"});
    const std::u16string timedRun = UiText(1435);
    txt::Time now = noon_;
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        bool choose;
    };
    for (const Case c : {Case{"cancelled", false}, Case{"chosen", true}}) {
        SCOPED_TRACE(c.name);
        state_.timerReference = now;
        now += 600;
        SetClock(now);
        const long before = Lines(timedRun);
        dialogs_.chooseFolder = [&] {
            window_->OnTimer();
            EXPECT_FALSE(state_.runInProgress);
            return c.choose ? txt::FromUtf8(elsewhere.string()) : std::u16string();
        };
        Choose();
        EXPECT_EQ(Lines(timedRun), before);
        EXPECT_TRUE(BoxTexts().empty());
        if (c.choose) {
            EXPECT_EQ(txt::ToUtf8(state_.dataFolder), elsewhere.string() + "/");
            EXPECT_EQ(txt::ToUtf8(DataSetting()), elsewhere.string() + "/");
        }

        window_->OnTimer();
        EXPECT_EQ(Lines(timedRun), before + 1);
        ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    }
}

// The window holds the lock of the data folder it has open and moves it with the folder:
// a folder that a run or a window of another configuration uses is refused with a text
// that says which, one whose lock file cannot be used (here: a FIFO) with a text from the
// language file, and nothing changes; a free folder is taken and the old one let go; the
// folder in use, chosen again, stays held.
TEST_F(DataFolderChange, TheLockOfTheDataFolderMovesWithIt) {
    using Outcome = DataFolderLock::Outcome;
    using Holder = DataFolderLock::Holder;
    Start({"LANGFILE=deutsch.lang"});
    const std::u16string first = state_.dataFolder;
    const std::u16string setting = DataSetting();
    EXPECT_EQ(DataFolderLock::Take(first, Holder::Run).outcome, Outcome::HeldByWindow);
    const fs::path busy = dir_.path() / "busy";
    const fs::path free = dir_.path() / "free";
    fs::create_directories(busy);
    fs::create_directories(free);
    const std::u16string freeFolder = txt::FromUtf8(free.string() + "/");

    for (const Holder holder : {Holder::Run, Holder::Window}) {
        SCOPED_TRACE(holder == Holder::Run ? "a run" : "a window");
        auto other = DataFolderLock::Take(txt::FromUtf8(busy.string()), holder);
        ASSERT_EQ(other.outcome, Outcome::Taken);
        dialogs_.chooseFolder = [&] { return txt::FromUtf8(busy.string()); };
        Choose();
        EXPECT_EQ(BoxTexts(),
                  std::vector<std::u16string>{UiText(holder == Holder::Run ? 1555 : 1554)});
        boxes_.shown.clear();
        EXPECT_EQ(state_.dataFolder, first);
        EXPECT_EQ(DataSetting(), setting);
        EXPECT_FALSE(fs::exists(busy / "zarvindo.db"));
        EXPECT_EQ(DataFolderLock::Take(first, Holder::Run).outcome, Outcome::HeldByWindow);
    }
    fs::remove(busy / kDataFolderLockFile);
    ASSERT_EQ(::mkfifo((busy / kDataFolderLockFile).c_str(), 0600), 0);
    Choose();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                              u"Für den Datenordner ist keine private Sperre zu bekommen: " +
                              txt::FromUtf8((busy / kDataFolderLockFile).string()) +
                              u" ist keine private Datei dieses Benutzers."});
    boxes_.shown.clear();
    EXPECT_EQ(state_.dataFolder, first);
    EXPECT_FALSE(fs::exists(busy / "zarvindo.db"));

    for (int choice = 0; choice < 2; ++choice) {
        SCOPED_TRACE(choice == 0 ? "a free folder" : "the folder in use again");
        dialogs_.chooseFolder = [&] { return txt::FromUtf8(free.string()); };
        Choose();
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_EQ(state_.dataFolder, freeFolder);
        EXPECT_TRUE(fs::exists(free / "zarvindo.db"));
        EXPECT_EQ(DataFolderLock::Take(freeFolder, Holder::Run).outcome, Outcome::HeldByWindow);
        EXPECT_EQ(DataFolderLock::Take(first, Holder::Run).outcome, Outcome::Taken);
    }
}

// A folder whose zarvindo.db another program holds, and a folder on a read-only file
// system: each is refused in its own words (not as a database that cannot be opened, nor
// with the driver's text), in the configured language; the folder in use stays.
TEST_F(DataFolderChange, AHeldOrReadOnlyFolderIsSaidInItsOwnWords) {
    // The window's thread says a held database at once, not after CONFIGLOCKWAIT.
    Start({"LANGFILE=deutsch.lang", "CONFIGLOCKWAIT=600"});
    const std::u16string first = state_.dataFolder;
    const fs::path held = dir_.path() / "held";
    fs::create_directories(held);
    dialogs_.chooseFolder = [&] { return txt::FromUtf8(held.string()); };
    Choose();
    ASSERT_TRUE(BoxTexts().empty());
    dialogs_.chooseFolder = [&] { return first; };
    Choose();
    ASSERT_EQ(state_.dataFolder, first);
    const std::u16string setting = DataSetting();

    const auto refused = [&](const std::u16string& box) {
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{box});
        for (const auto& text : BoxTexts()) {
            EXPECT_FALSE(txt::Contains(text, UiText(69).substr(0, 45))) << txt::ToUtf8(text);
            EXPECT_FALSE(txt::Contains(text, u"[SQLite]")) << txt::ToUtf8(text);
        }
        boxes_.shown.clear();
        EXPECT_EQ(state_.dataFolder, first);
        EXPECT_EQ(DataSetting(), setting);
    };
    {
        runsetup::HeldDatabase holder(held / "zarvindo.db");
        dialogs_.chooseFolder = [&] { return txt::FromUtf8(held.string()); };
        const auto asked = std::chrono::steady_clock::now();
        Choose();
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
        refused(UiText(1557) + u"\n\n" + txt::FromUtf8((held / "zarvindo.db").string()));
    }

    const fs::path readOnly = dir_.path() / "read-only";
    fs::create_directories(readOnly);
    if (::geteuid() == 0) {
        if (::mount(readOnly.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            GTEST_SKIP() << "mounting was refused: " << std::strerror(errno);
        }
    }
    struct Unmount {
        fs::path folder;
        ~Unmount() {
            if (::geteuid() == 0) {
                ::umount2(folder.c_str(), MNT_DETACH);
            }
        }
    } unmount{readOnly};
    const bool mounted =
        ::geteuid() != 0 ||
        ::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!mounted) {
        GTEST_SKIP() << "a read-only remount was refused: " << std::strerror(errno);
    }
    if (::geteuid() != 0) {
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
    }
    dialogs_.chooseFolder = [&] { return txt::FromUtf8(readOnly.string()); };
    Choose();
    const std::string why = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    refused(UiText(1566) + u" " + txt::FromUtf8(readOnly.string()) + u"/ (" + txt::FromUtf8(why) +
            u").");
    EXPECT_TRUE(fs::is_empty(readOnly));
    if (::geteuid() != 0) {
        fs::permissions(readOnly, fs::perms::owner_all, fs::perm_options::replace);
    }
}

// A chosen folder whose configuration database another user could have placed (a link to
// nothing, whose target the driver would make; a link to a database elsewhere; another
// user's file; a FIFO as its -wal) is refused in a box from the language file, the data
// folder stays as it was, and nothing is made at a link's target.
TEST_F(DataFolderChange, AConfigurationDatabaseAnotherUserCouldHavePlacedIsRefused) {
    Start({"LANGFILE=deutsch.lang"});
    const std::u16string first = state_.dataFolder;
    const fs::path chosen = dir_.path() / "chosen";
    const fs::path elsewhere = dir_.path() / "elsewhere.db";
    fs::create_directories(chosen);
    dialogs_.chooseFolder = [&] { return txt::FromUtf8(chosen.string()); };
    const fs::path database = chosen / "zarvindo.db";
    struct Case {
        const char* name;
        fs::path placed;
        std::function<bool()> place;  // false: cannot be shown here
    };
    const Case cases[] = {
        {"a link to nothing", database,
         [&] {
             fs::create_symlink(elsewhere, database);
             return true;
         }},
        {"a link to a database", database,
         [&] {
             fs::copy_file(txt::ToUtf8(first) + "zarvindo.db", elsewhere);
             fs::create_symlink(elsewhere, database);
             return true;
         }},
        {"another user's file", database,
         [&] {
             fs::copy_file(txt::ToUtf8(first) + "zarvindo.db", database);
             return ::geteuid() == 0 && ::chown(database.c_str(), 65534, 65534) == 0;
         }},
        {"a FIFO as its -wal", chosen / "zarvindo.db-wal",
         [&] { return ::mkfifo((chosen / "zarvindo.db-wal").c_str(), 0600) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(chosen);
        fs::create_directories(chosen);
        fs::remove(elsewhere);
        if (!c.place()) {
            continue;
        }
        const bool linkedFile = fs::exists(elsewhere);
        boxes_.shown.clear();
        Choose();
        EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{
                                  u"Die Konfigurationsdatenbank kann nicht verwendet werden: " +
                                  txt::FromUtf8(c.placed.string()) +
                                  u" ist keine private Datei dieses Benutzers."});
        EXPECT_EQ(state_.dataFolder, first);
        EXPECT_NE(txt::ToUtf8(DataSetting()), chosen.string() + "/");
        EXPECT_EQ(fs::exists(elsewhere), linkedFile);
        for (const char* companion : {"-wal", "-shm", "-journal"}) {
            EXPECT_FALSE(fs::exists(elsewhere.string() + companion)) << companion;
        }
        EXPECT_EQ(DataFolderLock::Take(first, DataFolderLock::Holder::Run).outcome,
                  DataFolderLock::Outcome::HeldByWindow);
    }
}

}  // namespace
}  // namespace uitest
