#include "ui/dispatcher/link_dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/desktop/autostart.h"
#include "core/state/app_state.h"
#include "core/state/tray_icon.h"
#include "platform/text/clock.h"
#include "platform/text/utf.h"
#include "tests/ui/page_fixture.h"
#include "ui/commands/report_ranges.h"
#include "ui/dialogs/standin_dialogs.h"
#include "ui/dispatcher/window_commands.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/connection_page.h"
#include "ui/pages/connections_page.h"
#include "ui/pages/start_page.h"

namespace uitest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The main window's commands, recorded; background work runs at once.
class FakeWindow : public WindowCommands {
  public:
    // Logs its name so that settimer and timerconnect can both be seen reaching the same window
    // command.
    void OnTimerButton() override { calls.push_back("OnTimerButton"); }
    // Records the id it is asked to run; runallconnect arrives here as -1.
    void RequestRun(int connectionId) override { runs.push_back(connectionId); }
    // Returns `folder`, which is empty by default; the datafolder test treats that empty answer as
    // a cancelled choice.
    std::u16string BrowseForFolder(const std::u16string& title) override {
        calls.push_back("BrowseForFolder " + txt::ToUtf8(title));
        return folder;
    }
    void HoldTimedRuns(bool) override {}
    void ShowPageBusy(bool) override {}
    // Returns true after recording the address. Both external links and unknown commands on the
    // program's own host end up here.
    bool OpenAddress(std::u16string_view url) override {
        addresses.push_back(txt::ToUtf8(std::u16string(url)));
        return true;
    }
    bool OpenPath(std::u16string_view path) override {
        paths.push_back(txt::ToUtf8(std::u16string(path)));
        return true;
    }
    // Runs `work` and then `done` on the calling thread, so the whole command has finished by the
    // time DispatchLink returns.
    bool RunInBackground(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
        return true;
    }

    // The answer to the next BrowseForFolder; set it before clicking datafolder.
    std::u16string folder;
    std::vector<std::string> calls;
    std::vector<int> runs;
    std::vector<std::string> addresses;
    std::vector<std::string> paths;
};

class DispatchTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // Tray notification is switched on so that the run commands leave balloons for
        // RunsReportAndConnectionPage to read.
        state.trayIcon = &tray;
        tray.Create(u"zarvindo", false);
        state.trayNotification = true;
    }
    void TearDown() override {
        // Cleared before the base teardown so the state holds no pointer to this fixture's tray
        // once the test ends.
        state.trayIcon = nullptr;
        PageTest::TearDown();
    }

    // Clicks the link of `command` ("editaccount?3").
    bool Click(const std::string& command) {
        return DispatchLink(ctx, u"http://zarvindo.invalid/" + txt::FromUtf8(command));
    }
    std::u16string Number(int n) { return txt::FromUtf8(std::to_string(n)); }

    FakeWindow window;
    StandinDialogs dialogs;
    HeadlessTrayIcon tray;
    // Declared after window, dialogs and tray, so every member it refers to is constructed before
    // it.
    LinkContext ctx{pages, window, dialogs};
};

// DispatchLink returns false only for the load page, which the view may then open. Every other
// address is handled: a known command runs, and anything else, even an unknown name on the
// program's own host, goes to OpenAddress.
TEST_F(DispatchTest, OnlyTheLoadPageIsLetThrough) {
    EXPECT_FALSE(DispatchLink(ctx, u"file:///opt/zarvindo/res/zarvindoload.html"));
    EXPECT_TRUE(DispatchLink(ctx, u"https://www.example.org/manual"));
    EXPECT_TRUE(DispatchLink(ctx, u"http://zarvindo.invalid/nosuchcommand"));
    EXPECT_TRUE(Click("hideconhelp"));
    EXPECT_THAT(window.addresses, ElementsAre("https://www.example.org/manual",
                                              "http://zarvindo.invalid/nosuchcommand"));
}

// LinkCommandOf finds commands in a fixed testing order, not by their position in the string.
// emlresetmsg wins over emlreset even where emlreset comes first. A %22-quoted link still matches,
// while upper case or another host yields an empty command.
TEST_F(DispatchTest, FirstCommandInTestingOrderRuns) {
    const struct {
        std::u16string address;
        std::u16string command;
    } cases[] = {
        {u"http://zarvindo.invalid/emlresetmsg", u"emlresetmsg"},
        {u"http://zarvindo.invalid/emlreset", u"emlreset"},
        {u"x http://zarvindo.invalid/emlreset http://zarvindo.invalid/emlresetmsg", u"emlresetmsg"},
        {u"http://zarvindo.invalid/editconresetmsg", u"editconresetmsg"},
        {u"http://zarvindo.invalid/runallconnect", u"runallconnect"},
        {u"http://zarvindo.invalid/editconnect?5", u"editconnect"},
        {u"%22http://zarvindo.invalid/addaccount%22", u"addaccount"},
        {u"http://zarvindo.invalid/EDITACCOUNT?1", u""},
        {u"http://other.example/addaccount", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.address));
        EXPECT_EQ(LinkCommandOf(c.address), c.command);
    }
}

// Every command link that a page carries names the command it is meant to run.
TEST_F(DispatchTest, EveryPageLinkNamesItsCommand) {
    // The connection has an account and one field, so that the connection page is built with its
    // per-field links.
    runsetup::ConnectionSpec spec;
    spec.accountId = AddAccount(runsetup::AccountSpec{});
    spec.fields = {runsetup::FieldSpec{}};
    const int id = AddConnection(spec);
    // Turned on so that the connections page carries the hideconhelp link.
    state.showConnectionHelp = true;
    ShowStartPage(pages);
    ShowAccountsPage(pages);
    ShowConnectionsPage(pages);
    ShowConnectionPage(pages, id);
    // Captures the lowercase name after the host and stops at '?' or the closing quote; `[^\"]*`
    // lets the argument through.
    const std::regex link("href=\"http://zarvindo\\.invalid/([a-z0-9]+)[^\"]*\"");
    std::set<std::string> commands;
    for (const std::u16string& page : view.pages) {
        const std::string html = U8(page);
        for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
             it != std::sregex_iterator(); ++it) {
            SCOPED_TRACE(it->str());
            const std::string command = (*it)[1].str();
            // The whole match, including href=" and the trailing quote, must still resolve to the
            // captured name. This catches a page link that a command earlier in the testing order
            // would claim.
            EXPECT_EQ(U8(std::u16string(LinkCommandOf(txt::FromUtf8(it->str())))), command);
            commands.insert(command);
        }
    }
    // Every command but the twelve of the report page, exportconnect (only on the
    // connection page) and the reverse of five shown states.
    EXPECT_EQ(commands.size(), 72u - 12u - 1u - 5u);
    // The size check is exact: 54 distinct names. Adding a page link or a command changes it, and
    // none of these five may appear on the pages built here.
    for (const char* absent : {"disableautostart", "autorepairodbc", "force2010odbc",
                               "enableconnect", "enableeditcon"}) {
        EXPECT_EQ(commands.count(absent), 0u) << absent;
    }
}

// The number is read after the first '?' with leading digits only. "12abc" gives 12, "" gives 0, "
// -7" gives -7 and "3?4" gives 3. "z9" gives 0, and no '?' at all gives nullopt.
TEST_F(DispatchTest, ArgumentFollowsTheFirstQuestionMark) {
    const struct {
        std::u16string address;
        std::optional<int> argument;
    } cases[] = {
        {u"x/editaccount", std::nullopt},
        {u"x/editaccount?12", 12},
        {u"x/editaccount?12abc", 12},
        {u"x/editaccount?", 0},
        {u"x/a? -7", -7},
        {u"x/a?3?4", 3},
        {u"x/a?z9", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.address));
        EXPECT_EQ(LinkArgument(c.address), c.argument);
    }
}

// Without a '?' the argument is nullopt and the command does nothing. A bare '?' yields 0 and
// still opens the dialog, as the second check shows.
TEST_F(DispatchTest, CommandsNeedingAnArgumentDoNothingWithoutOne) {
    const int id = AddAccount(runsetup::AccountSpec{});
    Click("editaccount");
    Click("deleteaccount");
    Click("runconnect");
    EXPECT_THAT(dialogs.calls, IsEmpty());
    EXPECT_THAT(boxes.shown, IsEmpty());
    EXPECT_THAT(window.runs, IsEmpty());

    // The trailing letters are dropped, so the dialog gets `id`.
    Click("editaccount?" + std::to_string(id) + "abc");
    Click("editaccount?");
    EXPECT_THAT(dialogs.calls, ElementsAre(StandinDialogs::Call{"EditAccountRecord", {Number(id)}},
                                           StandinDialogs::Call{"EditAccountRecord", {u"0"}}));
}

// Each toggle flips its flag, writes "1" or "0" under its key and rebuilds the start page. That
// makes two pages for every case.
TEST_F(DispatchTest, SettingTogglesWriteConfigIniAndRebuildTheStartPage) {
    const struct {
        const char* command;
        const char* key;
        // A pointer to a bool member, so one loop can set and read any of the six flags.
        bool CAppState::*setting;
    } cases[] = {
        {"autoupdate", "AUTOUPDATE", &CAppState::autoUpdate},
        {"traynotify", "TRAYNOTIFICATION", &CAppState::trayNotification},
        {"anonymizeemail", "ANONYMIZEEMAIL", &CAppState::anonymizeEmail},
        {"anonymizesubject", "ANONYMIZESUBJECT", &CAppState::anonymizeSubject},
        {"autorepairodbc", "AUTOREPAIRODBC", &CAppState::autoRepairOdbc},
        {"force2010odbc", "FORCE2010ODBC", &CAppState::force2010Odbc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Forced false so the first click always turns the flag on, whatever the fixture's
        // default.
        state.*c.setting = false;
        const std::size_t before = PagesShown();
        Click(c.command);
        EXPECT_TRUE(state.*c.setting);
        EXPECT_EQ(Setting(c.key), "1");
        Click(c.command);
        EXPECT_FALSE(state.*c.setting);
        EXPECT_EQ(Setting(c.key), "0");
        EXPECT_EQ(PagesShown(), before + 2);
        EXPECT_EQ(host.shown.back(), PageKind::Start);
    }
}

// dateformat alternates between US and DE and shows the matching pattern on the page. language
// only writes LANGFILE: germanUi keeps its value and no page is rebuilt. A box in the current
// (English) text tells the user instead.
TEST_F(DispatchTest, DateFormatAndLanguage) {
    state.usDateOrder = false;
    Click("dateformat");
    EXPECT_EQ(Setting("DATEFORMAT"), "US");
    EXPECT_THAT(LastPage(), HasSubstr("MM/DD/YYYY"));
    Click("dateformat");
    EXPECT_EQ(Setting("DATEFORMAT"), "DE");
    EXPECT_THAT(LastPage(), HasSubstr("DD.MM.YYYY"));

    const std::size_t pagesBefore = PagesShown();
    const std::string english = Ui(74);
    Click("language");
    EXPECT_EQ(Setting("LANGFILE"), "deutsch.lang");
    EXPECT_EQ(state.germanUi, 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(U8(boxes.shown[0].text), english);
    EXPECT_EQ(PagesShown(), pagesBefore);
    // The choice follows the language in use, not the file written last, so it is set to German
    // here to get english.lang back.
    state.germanUi = 1;
    Click("language");
    EXPECT_EQ(Setting("LANGFILE"), "english.lang");
}

// Each link writes or removes the desktop entry, and the rebuilt page then offers the opposite
// link.
TEST_F(DispatchTest, AutostartLinksSetAndRemoveTheEntry) {
    ASSERT_FALSE(IsAutostart());
    Click("enableautostart");
    EXPECT_TRUE(IsAutostart());
    EXPECT_THAT(LastPage(), HasSubstr("disableautostart"));
    Click("disableautostart");
    EXPECT_FALSE(IsAutostart());
    EXPECT_THAT(LastPage(), HasSubstr("enableautostart"));
}

// openlog opens today's log, named by the local date as %Y-%m-%d.txt in the log folder. The browse
// commands open folders. None of these commands rebuilds a page.
TEST_F(DispatchTest, FolderAndAddressCommandsGoToTheDesktop) {
    Click("openlog");
    Click("browselog");
    Click("browsemessagefolder");
    Click("browseattfolder");
    const std::string today = txt::ToUtf8(txt::FormatLocal(txt::Now(), "%Y-%m-%d"));
    EXPECT_THAT(window.paths, ElementsAre(U8(state.logFolder) + today + ".txt", U8(state.logFolder),
                                          U8(state.emlFolder), U8(state.attachmentBaseFolder)));
    Click("serverinfo");
    Click("coninfoopenmanual");
    EXPECT_THAT(window.addresses, ElementsAre(Ui(703), Ui(548)));
    Click("settimer");
    Click("timerconnect");
    EXPECT_THAT(window.calls, ElementsAre("OnTimerButton", "OnTimerButton"));
    EXPECT_EQ(PagesShown(), 0u);
}

TEST_F(DispatchTest, DataFolderMovesTheConfigurationDatabase) {
    const std::u16string oldFolder = state.dataFolder;
    AddConnection(runsetup::ConnectionSpec{});

    // BrowseForFolder answers with the empty `folder`, so nothing changes and no page is shown.
    Click("datafolder");  // cancelled
    EXPECT_EQ(state.dataFolder, oldFolder);
    EXPECT_EQ(PagesShown(), 0u);

    // Not while a run uses the folders.
    const std::filesystem::path moved = dir->path() / "moved";
    std::filesystem::create_directories(moved);
    window.folder = txt::FromUtf8(moved.string());
    // Refused with box 1401 while runInProgress is set; the flag is cleared right after the click.
    state.runInProgress = true;
    Click("datafolder");
    state.runInProgress = false;
    EXPECT_EQ(state.dataFolder, oldFolder);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(U8(boxes.shown[0].text), Ui(1401));
    boxes.shown.clear();

    // The new folder is stored with a trailing slash, gets its own zarvindo.db, logs and att, and
    // starts with no connections.
    Click("datafolder");
    EXPECT_EQ(U8(state.dataFolder), moved.string() + "/");
    EXPECT_EQ(Setting("DATA"), moved.string() + "/");
    EXPECT_TRUE(std::filesystem::exists(moved / "zarvindo.db"));
    EXPECT_TRUE(std::filesystem::is_directory(moved / "logs"));
    EXPECT_EQ(U8(state.attachmentBaseFolder), moved.string() + "/att/");
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 0);
    EXPECT_EQ(host.shown.back(), PageKind::Start);

    // A folder whose name a connect string cannot carry keeps the folder in effect.
    const std::filesystem::path bad = dir->path() / "bad;name";
    std::filesystem::create_directories(bad);
    window.folder = txt::FromUtf8(bad.string());
    // The ';' would split a connect string, so the move is refused with a box. Both the state and
    // config.ini keep the moved folder.
    Click("datafolder");
    EXPECT_EQ(U8(state.dataFolder), moved.string() + "/");
    EXPECT_EQ(Setting("DATA"), moved.string() + "/");
    EXPECT_FALSE(boxes.shown.empty());
}

TEST_F(DispatchTest, AddAccountCancelledLeavesNoRow) {
    dialogs.addAccount = [this] { return AddAccount(runsetup::AccountSpec{}); };
    dialogs.editAccountRecord = false;
    Click("addaccount");
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_ACCOUNTS"), 0);
    EXPECT_EQ(PagesShown(), 0u);

    dialogs.editAccountRecord = true;
    Click("addaccount");
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_ACCOUNTS"), 1);
    EXPECT_EQ(host.shown.back(), PageKind::Accounts);
    EXPECT_EQ(dialogs.Names(), (std::vector<std::string>{"AddAccount", "EditAccountRecord",
                                                         "AddAccount", "EditAccountRecord"}));
}

// The question box (caption 133) comes first. "No" leaves the row, and only the "Yes" path
// rebuilds a page.
TEST_F(DispatchTest, DeleteAccountAsksFirst) {
    const int id = AddAccount(runsetup::AccountSpec{});
    boxes.answer = MsgAnswer::No;
    Click("deleteaccount?" + std::to_string(id));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_ACCOUNTS"), 1);
    boxes.answer = MsgAnswer::Yes;
    Click("deleteaccount?" + std::to_string(id));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_ACCOUNTS"), 0);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(U8(boxes.shown[0].caption), Ui(133));
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Question);
    EXPECT_EQ(PagesShown(), 1u);
}

// Copy and delete both ask first, and a "No" changes nothing and rebuilds nothing. A copy names
// the source in box 522, and a delete ends with an exclamation box captioned 147.
TEST_F(DispatchTest, ConnectionRowCommandsChangeTheDatabase) {
    runsetup::ConnectionSpec spec;
    spec.name = u"Orders";
    const int id = AddConnection(spec);
    const std::string arg = "?" + std::to_string(id);
    const auto enabled = [&] {
        return Count(u"SELECT ENABLED FROM ZARVINDO_CONNECTS WHERE ID = " + Number(id));
    };

    Click("disableconnect" + arg);
    EXPECT_EQ(enabled(), 0);
    Click("enableconnect" + arg);
    EXPECT_EQ(enabled(), 1);

    boxes.answer = MsgAnswer::No;
    Click("copyconnect" + arg);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 1);
    boxes.answer = MsgAnswer::Yes;
    Click("copyconnect" + arg);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 2);
    EXPECT_EQ(U8(boxes.shown.back().text), Ui(522) + " Orders");

    boxes.answer = MsgAnswer::No;
    Click("deleteconnect" + arg);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 2);
    boxes.answer = MsgAnswer::Yes;
    Click("deleteconnect" + arg);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE ID = " + Number(id)), 0);
    EXPECT_EQ(boxes.shown.back().icon, MsgIcon::Exclamation);
    EXPECT_EQ(U8(boxes.shown.back().caption), Ui(147));
    EXPECT_EQ(PagesShown(), 4u);  // enable, disable, copy, delete
    EXPECT_EQ(host.shown.back(), PageKind::Connections);
}

// Each run request goes to the window, and each leaves a tray balloon: 1305 for one connection,
// 1306 with title 1300 for all.
TEST_F(DispatchTest, RunsReportAndConnectionPage) {
    const int id = AddConnection(runsetup::ConnectionSpec{});
    const std::string arg = "?" + std::to_string(id);
    Click("runconnect" + arg);
    Click("runallconnect");
    EXPECT_THAT(window.runs, ElementsAre(id, -1));
    const auto balloons = tray.balloons();
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(U8(balloons[0].text), Ui(1305));
    EXPECT_EQ(U8(balloons[1].text), Ui(1306));
    EXPECT_EQ(U8(balloons[1].title), Ui(1300));

    // A fixed clock makes the report range exact: from the start of that day to 86399 seconds
    // later, the day's last second.
    txt::SetClockForTest([] { return txt::Time{1700000000}; });
    Click("reportconnect" + arg);
    // An empty function gives the clock back its real source.
    txt::SetClockForTest({});
    EXPECT_EQ(state.reportConnection, id);
    EXPECT_EQ(state.reportFrom, StartOfDay(1700000000));
    EXPECT_EQ(state.reportTo - state.reportFrom, 86399);
    EXPECT_EQ(host.shown.back(), PageKind::Report);

    Click("editconnect" + arg);
    EXPECT_EQ(state.currentConnection, id);
    EXPECT_EQ(host.shown.back(), PageKind::Connection);
}

TEST_F(DispatchTest, ConnectionsPageCommands) {
    state.showConnectionHelp = true;
    Click("hideconhelp");
    EXPECT_FALSE(state.showConnectionHelp);
    EXPECT_EQ(Setting("SHOWCONHELP"), "0");
    EXPECT_THAT(LastPage(), Not(HasSubstr("hideconhelp")));

    Click("addconnect");
    Click("importconnect");
    dialogs.importConnection = true;
    Click("importconnect");
    Click("exportconnect?4");
    dialogs.exportConnection = true;
    Click("exportconnect?4");
    EXPECT_EQ(dialogs.Names(),
              (std::vector<std::string>{"ConnectionWizard", "ImportConnection", "ImportConnection",
                                        "ExportConnection", "ExportConnection"}));
    EXPECT_EQ(PagesShown(), 2u);  // hideconhelp, the second import
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(U8(boxes.shown[0].text), Ui(532));
    EXPECT_EQ(U8(boxes.shown[0].caption), Ui(531));
}

// The connection and report pages' links reach their commands through a click.
TEST_F(DispatchTest, PageCommandsRunFromTheirLinks) {
    runsetup::ConnectionSpec spec;
    spec.name = u"Before";
    const int id = AddConnection(spec);
    Click("editconnect?" + std::to_string(id));
    ASSERT_EQ(state.currentConnection, id);
    dialogs.connectionName = u"After";
    // Renames the current connection, which editconnect set above, and rebuilds its page under the
    // new title.
    Click("editconname");
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE NAME = 'After'"), 1);
    EXPECT_THAT(LastPage(), HasSubstr("<p class=\"title\">After</p>"));

    state.reportConnection = id;
    dialogs.calls.clear();
    // emlresetmsg only opens the EmlReset dialog and keeps the report's connection.
    Click("emlresetmsg");
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"EmlReset"});
    EXPECT_EQ(state.reportConnection, id);
    // emlreset calls no dialog. It sets reportConnection to -1 and shows the report page again.
    Click("emlreset");
    EXPECT_EQ(dialogs.Names(), std::vector<std::string>{"EmlReset"});
    EXPECT_EQ(state.reportConnection, -1);
    EXPECT_EQ(host.shown.back(), PageKind::Report);
}

TEST_F(DispatchTest, ClearHistoryAndUpdateCheckAnswerInBoxes) {
    // Clearing the history asks with Yes/No first.
    Click("dbtclearemlhistory");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);

    // No update address in config.ini: nothing is offered.
    Click("checkupdate");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(U8(boxes.shown[1].text), Ui(63));
    EXPECT_EQ(U8(boxes.shown[1].caption), Ui(58));
}

}  // namespace
}  // namespace uitest
