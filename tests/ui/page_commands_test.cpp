// The commands of the connection page and the report page, each with its effect on the
// configuration database, the state and the page shown afterwards; the target and table
// commands also through the real dialogs on real targets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "core/config/blob_text.h"
#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "core/config/message_history.h"
#include "core/state/window_ports.h"
#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/ui/editor_fixture.h"
#include "tests/ui/ui_test_app.h"
#include "ui/commands/connection_commands.h"
#include "ui/commands/report_ranges.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/dialogs/standin_dialogs.h"
#include "ui/dialogs/table/table_dialog.h"
#include "ui/dialogs/target/target_dialog.h"
#include "ui/dispatcher/link_dispatcher.h"
#include "ui/dispatcher/window_commands.h"
#include "ui/pages/accounts_page.h"
#include "ui/pages/connections_page.h"
#include "ui/pages/page_template.h"

namespace editortest {
namespace {

namespace fs = std::filesystem;

// Converts a UTF-16 string to UTF-8 so it can be compared with std::string paths and printed in
// SCOPED_TRACE messages.
std::string U8(const std::u16string& s) {
    return txt::ToUtf8(s);
}

// Stands in for the main window: each command that would reach the desktop or the scheduler is
// written to `calls` as a short text, so a test can compare exactly what was asked for, including
// the dialog title or path.
class RecordingWindow : public WindowCommands {
  public:
    void OnTimerButton() override { calls.push_back(u"timer"); }
    void RequestRun(int id) override { calls.push_back(txt::Format(u"run %d", id)); }
    // Returns whatever `folder` holds; an empty `folder` is how a test acts out a cancelled folder
    // dialog.
    std::u16string BrowseForFolder(const std::u16string& title) override {
        calls.push_back(u"browse " + title);
        return folder;
    }
    void HoldTimedRuns(bool) override {}
    void ShowPageBusy(bool busy) override { pageBusy = busy; }
    bool OpenAddress(std::u16string_view url) override {
        calls.push_back(u"address " + std::u16string(url));
        return true;
    }
    bool OpenPath(std::u16string_view path) override {
        calls.push_back(u"path " + std::u16string(path));
        return true;
    }
    // The work runs at once; what follows it waits for Finish(), as it would wait for
    // the event loop.
    bool RunInBackground(std::function<void()> work, std::function<void()> done) override {
        work();
        pending.push_back(std::move(done));
        return true;
    }
    // Takes the list out before calling anything, so a `done` that queues more background work
    // lands in a fresh `pending` and waits for the next Finish().
    void Finish() {
        auto now = std::move(pending);
        // A moved-from vector is only guaranteed to be valid, not empty; clearing it makes sure no
        // callback runs twice.
        pending.clear();
        for (auto& done : now) {
            done();
        }
    }
    std::u16string folder;
    // Follows the last ShowPageBusy call, so a test can see whether the page is still marked busy
    // while a refresh runs.
    bool pageBusy = false;
    std::vector<std::u16string> calls;
    std::vector<std::function<void()>> pending;
};

// Records every page the commands show and the last HTML written, so a test can check both which
// page came up and what text it holds.
class RecordingPages : public PageHost, public BrowserView {
  public:
    void PageShown(PageKind kind) override { shown.push_back(kind); }
    void WritePage(const std::u16string& html) override { last = html; }
    std::vector<PageKind> shown;
    std::u16string last;
};

class PageCommands : public EditorTest {
  protected:
    // Each test starts with a connection to the orders target that is already open as the current
    // one, so connection-page commands act on `id_` without choosing it first.
    void SetUp() override {
        EditorTest::SetUp();
        uitest::App();
        // Page rebuilds reach `pages_` through the state, so nothing is shown until this pointer
        // is set.
        state_.browser = &pages_;
        target_ = OrdersTarget();
        id_ = AddOrdersConnection(-1, target_);
        state_.currentConnection = id_;
    }
    void TearDown() override {
        // The pointer is cleared before the base fixture tears down the state, and any fixed clock
        // a test installed is replaced with an empty function so it does not carry over to the
        // next test.
        state_.browser = nullptr;
        txt::SetClockForTest({});
        EditorTest::TearDown();
    }

    // Clears the page and dialog records first, so Rebuilt() and `dialogs_.calls` reflect only
    // this one command; `boxes_` is left alone and keeps counting across commands.
    void Command(std::u16string_view name, std::optional<int> arg = std::nullopt) {
        pages_.shown.clear();
        dialogs_.calls.clear();
        RunConnectionPageCommand(ctx_, name, arg);
    }
    void Report(std::u16string_view name, std::optional<int> arg = std::nullopt) {
        pages_.shown.clear();
        dialogs_.calls.clear();
        RunReportPageCommand(ctx_, name, arg);
    }
    // True only when exactly one page was shown, and it was `kind`; no page at all, or two
    // rebuilds, both count as false.
    bool Rebuilt(PageKind kind) const {
        return pages_.shown.size() == 1 && pages_.shown[0] == kind;
    }
    // Lets queued calls and workers finish, up to five seconds.
    template <typename Condition>
    bool WaitFor(Condition done) {
        // At most 500 rounds of 10 ms each, which is the five seconds; the condition is checked
        // once more at the end so a result reached in the last round still counts.
        for (int i = 0; i < 500 && !done(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        return done();
    }
    // Reads the stored field list back through the same parser the program uses and returns the
    // column names in their stored order.
    std::vector<std::u16string> FieldNames() {
        DBFieldsContext ctx;
        ReadFieldDefinitions(ctx, GetConnectionFields(state_, id_), state_);
        return ctx.TNAME;
    }

    RecordingWindow window_;
    RecordingPages pages_;
    StandinDialogs dialogs_;
    // `ctx_` takes references to `window_`, `pages_` and `dialogs_`, so those members must be
    // declared before it; reordering them would hand it members that are not built yet.
    LinkContext ctx_{{state_, boxes_, &pages_}, window_, dialogs_};
    std::u16string target_;
    int id_ = 0;
};

TEST_F(PageCommands, TogglesStoreAndRebuildTheConnectionPage) {
    Command(u"disableeditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    EXPECT_EQ(state_.currentConnection, id_);
    Command(u"enableeditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    // Counts this connection's rows that also match `where`, under the config database lock; a
    // failed read gives -1, so it can never be mistaken for a count of 0 or 1.
    const auto count = [&](const std::u16string& where) {
        const auto lock = state_.configDatabase.Lock();
        odbc::Statement st(state_.configDatabase.connection());
        st.ExecDirect(
            txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE ID=%d AND %s", id_, where));
        st.Fetch();
        return st.GetInt(1).value_or(-1);
    };
    EXPECT_EQ(count(u"ENABLED=1"), 1);
    // Each flag is checked directly in ZARVINDO_CONNECTS after its command, not through the page,
    // so the test proves the change was stored.
    Command(u"disableeditcon");
    EXPECT_EQ(count(u"ENABLED=0"), 1);
    Command(u"editconsaveeml");
    EXPECT_EQ(count(u"INT0=1"), 1);
    Command(u"editconchangepmode");
    EXPECT_EQ(count(u"INT1=1"), 1);
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
}

TEST_F(PageCommands, SettingDialogsStoreOnlyAfterOk) {
    Command(u"editconname");
    EXPECT_EQ(dialogs_.calls,
              (std::vector<StandinDialogs::Call>{{"EditConnectionName", {u"Orders"}}}));
    EXPECT_TRUE(pages_.shown.empty());
    dialogs_.connectionName = u"Invoices";
    Command(u"editconname");
    EXPECT_EQ(GetConnectionName(state_, id_), u"Invoices");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));

    dialogs_.imapSource = u"Archive/2026";
    Command(u"editconimapsource");
    EXPECT_EQ(GetConnectionImapFolder(state_, id_), u"Archive/2026");

    dialogs_.oldMessages = OldMessagesChoice{2, u"Done"};
    Command(u"editconoldmsg");
    // The dialog is opened with the stored values, mode 0 and an empty folder, before the chosen
    // mode 2 and "Done" are stored.
    EXPECT_EQ(dialogs_.calls[0].args, (std::vector<std::u16string>{u"0", u""}));
    std::int32_t mode = 0;
    std::u16string folder;
    GetConnectionOldMessages(state_, id_, mode, folder);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(folder, u"Done");

    // With no `editConnectionAccount` callback the account dialog counts as cancelled, so the page
    // is not rebuilt.
    Command(u"editconaccount");
    EXPECT_TRUE(pages_.shown.empty());
    dialogs_.editConnectionAccount = [](int) { return true; };
    Command(u"editconaccount");
    // The account dialog receives the connection ID written as decimal text.
    EXPECT_EQ(dialogs_.calls[0].args[0], txt::Format(u"%d", id_));
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
}

TEST_F(PageCommands, TargetChangeEmptiesTableAndFieldsOnlyForANewTargetWithoutKeep) {
    struct Case {
        const char* name;
        std::u16string connectString;
        bool keep;
        bool emptied;
    } cases[] = {
        {"unchanged", u"", false, false},
        {"changed, keep", u"DRIVER={SQLite3};Database=/tmp/other.db", true, false},
        {"changed", u"DRIVER={SQLite3};Database=/tmp/other.db", false, true},
    };
    // Every case starts from the same stored target and table; the fields are read before the
    // command so the test can tell whether they were emptied or kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetConnectionOdbc(state_, id_, target_), 1);
        ASSERT_EQ(SetConnectionTable(state_, id_, u"orders"), 1);
        const std::u16string fields = GetConnectionFields(state_, id_);
        // An empty `connectString` in a case means the dialog confirms the stored target
        // unchanged.
        dialogs_.odbcTarget =
            OdbcTargetChoice{c.connectString.empty() ? target_ : c.connectString, c.keep};
        Command(u"editconodbc");
        // The dialog always gets the target that was stored when the command ran.
        EXPECT_EQ(dialogs_.calls[0].args[0], target_);
        EXPECT_EQ(GetConnectionOdbc(state_, id_), dialogs_.odbcTarget->connectString);
        EXPECT_EQ(GetConnectionTable(state_, id_), c.emptied ? u"" : u"orders");
        EXPECT_EQ(GetConnectionFields(state_, id_), c.emptied ? u"" : fields);
        EXPECT_TRUE(Rebuilt(PageKind::Connection));
        // The "changed" case empties the fields, so they are written back here so the next case
        // starts from the same list.
        ASSERT_EQ(SetConnectionFields(state_, id_, fields), 1);
    }
    // With no choice set the target dialog counts as cancelled, and the page must not be rebuilt.
    dialogs_.odbcTarget.reset();
    Command(u"editconodbc");
    EXPECT_TRUE(pages_.shown.empty());

    // A string stored with a line break, confirmed as it stands: the same target, now
    // stored as one line.
    ASSERT_EQ(SetConnectionOdbc(state_, id_, target_ + u"\r\n"), 1);
    ASSERT_EQ(SetConnectionTable(state_, id_, u"orders"), 1);
    const std::u16string fields = GetConnectionFields(state_, id_);
    // The stored string and the confirmed string match, line break included, so this is not a new
    // target: table and fields stay, and only the trailing CR LF is removed.
    dialogs_.odbcTarget = OdbcTargetChoice{target_ + u"\r\n", false};
    Command(u"editconodbc");
    EXPECT_EQ(GetConnectionOdbc(state_, id_), target_);
    EXPECT_EQ(GetConnectionTable(state_, id_), u"orders");
    EXPECT_EQ(GetConnectionFields(state_, id_), fields);
}

TEST_F(PageCommands, TableResetAndTableChoice) {
    // A sample message is stored first, so the test can see whether a table reset removes it.
    ASSERT_EQ(SetConnectionSampleMessage(state_, id_, u"<p>sample</p>"), 1);
    // Answering No to the reset question ends the command before any dialog opens.
    boxes_.answer = MsgAnswer::No;
    Command(u"editconresettable");
    EXPECT_TRUE(dialogs_.calls.empty());
    EXPECT_EQ(GetConnectionTable(state_, id_), u"orders");

    // Yes, then OK while the target's tables could not be read: nothing changes.
    boxes_.answer = MsgAnswer::Yes;
    const std::u16string fields = GetConnectionFields(state_, id_);
    dialogs_.tablesUnread = true;
    Command(u"editconresettable");
    dialogs_.tablesUnread = false;
    EXPECT_EQ(GetConnectionTable(state_, id_), u"orders");
    EXPECT_EQ(GetConnectionFields(state_, id_), fields);
    {
        CZARVINDO_CONNECTS rs(state_.configDatabase);
        ASSERT_TRUE(OpenById(rs, id_) && !rs.IsEOF());
        EXPECT_EQ(ReadBlobText(rs.m_SAMPLEMESSAGE), u"<p>sample</p>");
    }
    EXPECT_TRUE(pages_.shown.empty());

    // Yes, then Cancel in the table dialog: no table, fields or sample are left. The
    // dialog carries no stored settings over.
    Command(u"editconresettable");
    // Command does not clear `boxes_`, so this count includes the boxes from the two earlier reset
    // commands; the last entry belongs to this reset.
    ASSERT_EQ(boxes_.shown.size(), 3u);
    EXPECT_EQ(boxes_.shown[2].text, UiText(270));
    EXPECT_EQ(boxes_.shown[2].icon, MsgIcon::Question);
    // A reset opens the table dialog with the stored table but an empty field list, while
    // editcontable below passes the stored fields.
    EXPECT_EQ(
        dialogs_.calls,
        (std::vector<StandinDialogs::Call>{{"EditConnectionTable", {target_, u"orders", u""}}}));
    EXPECT_EQ(GetConnectionTable(state_, id_), u"");
    EXPECT_EQ(GetConnectionFields(state_, id_), u"");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    {
        CZARVINDO_CONNECTS rs(state_.configDatabase);
        ASSERT_TRUE(OpenById(rs, id_) && !rs.IsEOF());
        // The sample is erased along with the table and fields when the reset ends in Cancel.
        EXPECT_EQ(ReadBlobText(rs.m_SAMPLEMESSAGE), u"");
    }

    // Choosing table "notes" with one field is stored as exactly that field list, which
    // FieldNames() reads back.
    FieldDefinition f;
    f.name = u"note";
    f.label = u"Note:";
    dialogs_.table = TableChoice{u"notes", {f}};
    Command(u"editconresettable");
    EXPECT_EQ(GetConnectionTable(state_, id_), u"notes");
    EXPECT_EQ(FieldNames(), (std::vector<std::u16string>{u"note"}));

    // The table dialog carries the stored settings over.
    dialogs_.table = TableChoice{u"orders", {}};
    const std::u16string noteFields = GetConnectionFields(state_, id_);
    Command(u"editcontable");
    // The third argument is the field list stored before the command, so the dialog starts from
    // the current settings.
    ASSERT_EQ(dialogs_.calls.size(), 1u);
    EXPECT_EQ(dialogs_.calls[0].args[2], noteFields);
    EXPECT_EQ(GetConnectionTable(state_, id_), u"orders");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    // Without a table choice the dialog counts as cancelled and the page is not rebuilt.
    dialogs_.table.reset();
    Command(u"editcontable");
    EXPECT_TRUE(pages_.shown.empty());
}

// The column is taken from the list the page showed, before the list follows the table.
TEST_F(PageCommands, FieldEditorOpensAtTheColumnByNameAfterTheFieldList) {
    // The orders connection starts with seven fields and "email" at index 2, which is the index
    // the command is given.
    const auto before = FieldNames();
    ASSERT_EQ(before.size(), 7u);
    ASSERT_EQ(before[2], u"email");
    Command(u"editconfield", 2);
    // The editor waits for the background field refresh, so no dialog opens until Finish() runs
    // the rest of the command.
    EXPECT_TRUE(dialogs_.calls.empty());
    window_.Finish();
    EXPECT_EQ(dialogs_.calls,
              (std::vector<StandinDialogs::Call>{{"EditConnectionFields", {u"email"}}}));
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    // The sync added the key column in front.
    EXPECT_EQ(FieldNames()[0], u"id");
    EXPECT_EQ(FieldNames()[3], u"email");

    // No index, a negative index and index 8 all open nothing; after the refresh there are eight
    // fields, indexes 0 to 7, so 8 is one past the end.
    for (const std::optional<int> arg :
         {std::optional<int>{}, std::optional<int>{-1}, std::optional<int>{8}}) {
        Command(u"editconfield", arg);
        window_.Finish();
        EXPECT_TRUE(dialogs_.calls.empty());
    }

    Command(u"editconrunwiz");
    window_.Finish();
    // The wizard opens the field editor with an empty column name, not at any particular column.
    EXPECT_EQ(dialogs_.calls, (std::vector<StandinDialogs::Call>{{"EditConnectionFields", {u""}}}));

    // A second request while the first runs is dropped; another page shown meanwhile keeps
    // the editor closed.
    Command(u"editconrunwiz");
    Command(u"editconrunwiz");
    EXPECT_EQ(window_.pending.size(), 1u);
    // A current connection of -1 stands in for another page having been shown while the refresh
    // ran; the finished refresh must then leave the editor closed.
    state_.currentConnection = -1;
    window_.Finish();
    EXPECT_TRUE(dialogs_.calls.empty());
}

// A connection's field list is read from its target in the background before its page
// opens: meanwhile a second click starts nothing and the data folder stays as it is, and
// the page is dropped when another page was shown meanwhile.
TEST_F(PageCommands, ARefreshInTheBackgroundHoldsOffItsPageAndTheDataFolder) {
    ShowConnectionsPage(ctx_.pages);
    // The same link is dispatched twice, just as a double click would send it.
    const std::u16string link = txt::Format(u"%s?%d", LinkTo(u"editconnect"), id_);
    DispatchLink(ctx_, link);
    DispatchLink(ctx_, link);
    // Only one refresh was queued, and the page stays marked busy until it finishes.
    EXPECT_EQ(window_.pending.size(), 1u);
    EXPECT_TRUE(window_.pageBusy);

    const std::u16string dataFolder = state_.dataFolder;
    // A folder is ready in the fake browse dialog, so if the data-folder command asked for one,
    // the change would be visible.
    window_.folder = dir_->folder() + u"elsewhere/";
    DispatchLink(ctx_, LinkTo(u"datafolder"));
    // The data-folder command only shows a message and never opens the folder dialog while the
    // refresh is pending.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(1581));
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_EQ(state_.dataFolder, dataFolder);

    // Showing the accounts page before the refresh finishes means its result must not open the
    // connection page.
    ShowAccountsPage(ctx_.pages);
    pages_.shown.clear();
    window_.Finish();
    EXPECT_FALSE(window_.pageBusy);
    EXPECT_TRUE(pages_.shown.empty());
    EXPECT_EQ(state_.currentConnection, -1);
    // The refresh itself was done: the key column came from the table.
    EXPECT_EQ(FieldNames()[0], u"id");

    // A second refresh from the connections page, this time with no other page shown in between,
    // ends with the connection page open for `id_`.
    ShowConnectionsPage(ctx_.pages);
    pages_.shown.clear();
    DispatchLink(ctx_, link);
    window_.Finish();
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    EXPECT_EQ(state_.currentConnection, id_);

    // Once it is done, the data folder can be changed again (the folder dialog asks).
    window_.folder.clear();
    DispatchLink(ctx_, LinkTo(u"datafolder"));
    EXPECT_EQ(window_.calls, std::vector<std::u16string>{u"browse " + UiText(68)});
}

TEST_F(PageCommands, AttachmentFolderRules) {
    // `base` is the attachment base folder, and the cases pick folders below it, at it, through a
    // link to it, and outside it.
    const fs::path base = fs::path(txt::ToUtf8(state_.attachmentBaseFolder));
    const fs::path elsewhere = dir_->path() / "Elsewhere";
    fs::create_directories(base / "host" / "deep");
    fs::create_directories(elsewhere);
    // The link points at `base`, so choosing the link must count as choosing the base itself.
    fs::create_directory_symlink(base, dir_->path() / "link-to-att");
    ASSERT_EQ(SetConnectionAttachmentFolder(state_, id_, u"/old/"), 1);
    struct Case {
        const char* name;
        std::string chosen;
        std::string stored;
        bool rebuilt;
    } cases[] = {
        {"cancelled", "", "/old/", false},
        {"below the base", (base / "host" / "deep").string(), "/old/", false},
        {"elsewhere", elsewhere.string(), elsewhere.string() + "/", true},
        {"the base", base.string(), "", true},
        {"the base through a link", (dir_->path() / "link-to-att").string(), "", true},
        {"other case is another folder", (dir_->path() / "ELSEWHERE").string() + "/",
         (dir_->path() / "ELSEWHERE").string() + "/", true},
    };
    // Each case starts from "/old/"; `rebuilt` is false exactly when the stored folder stays
    // "/old/".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetConnectionAttachmentFolder(state_, id_, u"/old/"), 1);
        window_.folder = txt::FromUtf8(c.chosen);
        Command(u"editconattchangefolder");
        // The folder dialog is opened every time, with the same title, whatever folder the case
        // picks.
        EXPECT_EQ(window_.calls.back(), u"browse " + UiText(658));
        EXPECT_EQ(U8(GetConnectionAttachmentFolder(state_, id_)), c.stored);
        EXPECT_EQ(Rebuilt(PageKind::Connection), c.rebuilt);
    }

    // Answering No to the reset question leaves the stored folder in place, and browsing then
    // opens that folder.
    boxes_.answer = MsgAnswer::No;
    Command(u"editconattreset");
    EXPECT_FALSE(GetConnectionAttachmentFolder(state_, id_).empty());
    Command(u"editconattbrowse");
    EXPECT_EQ(window_.calls.back(), u"path " + GetConnectionAttachmentFolder(state_, id_));
    boxes_.answer = MsgAnswer::Yes;
    // Once the reset is confirmed the stored folder is empty, and browsing opens
    // `state_.attachmentFolder` in its place.
    Command(u"editconattreset");
    EXPECT_EQ(boxes_.shown.back().text, UiText(660));
    EXPECT_EQ(GetConnectionAttachmentFolder(state_, id_), u"");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    Command(u"editconattbrowse");
    EXPECT_EQ(window_.calls.back(), u"path " + state_.attachmentFolder);
}

TEST_F(PageCommands, RunHelpResetAndClose) {
    Command(u"editconsync");
    // The sync command hands the connection ID to RequestRun and does no work on its own.
    EXPECT_EQ(window_.calls.back(), txt::Format(u"run %d", id_));
    Command(u"editconsilent");
    EXPECT_EQ(window_.calls.back(), u"address " + UiText(334));

    // The clock is fixed at 15:30, so the reset dialog's range can be worked out exactly.
    txt::SetClockForTest([] { return txt::FromLocal({2026, 12, 10, 15, 30, 0}); });
    Command(u"editconresetmsg");
    const txt::Time dayStart = txt::FromLocal({2026, 12, 10, 0, 0, 0});
    // The range runs from midnight of the fixed day to midnight plus 86399 seconds, which is the
    // last second of that day (a day has 86400 seconds).
    EXPECT_EQ(dialogs_.calls, (std::vector<StandinDialogs::Call>{
                                  {"EmlReset",
                                   {txt::Format(u"%d", id_), txt::Format(u"%lld", dayStart),
                                    txt::Format(u"%lld", dayStart + 86399)}}}));
    EXPECT_TRUE(pages_.shown.empty());
    // Only when the reset dialog returns true does the page get rebuilt.
    dialogs_.emlReset = true;
    Command(u"editconresetmsg");
    EXPECT_TRUE(Rebuilt(PageKind::Connection));

    // Closing the connection returns to the list of connections and clears the current connection.
    Command(u"closeeditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Connections));
    EXPECT_EQ(state_.currentConnection, -1);
}

TEST_F(PageCommands, ListCommandsRunOnTheCurrentConnection) {
    Command(u"reporteditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Report));
    // The report page opens filtered on this connection.
    EXPECT_EQ(state_.reportConnection, id_);

    // The current connection is set again so the copy command acts on `id_`.
    state_.currentConnection = id_;
    boxes_.answer = MsgAnswer::Yes;
    Command(u"copyeditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Connections));
    EXPECT_TRUE(txt::Contains(boxes_.shown.back().text, u"Orders"));
    // The copy gets the next ID, and its name is the original's with a UiText(520) prefix and a
    // space in between.
    EXPECT_EQ(GetConnectionName(state_, id_ + 1), UiText(520) + u" Orders");

    // The delete runs on the copy, which disappears while the original stays.
    state_.currentConnection = id_ + 1;
    Command(u"deleteeditcon");
    EXPECT_TRUE(Rebuilt(PageKind::Connections));
    EXPECT_EQ(GetConnectionName(state_, id_ + 1), u"");
    EXPECT_EQ(GetConnectionName(state_, id_), u"Orders");
}

TEST_F(PageCommands, QuickRangesSetTheReportFilter) {
    // The clock is fixed at 15:30:20, so every range has a known start and all of them end at
    // 23:59:59 on the same day.
    const txt::Time now = txt::FromLocal({2026, 12, 10, 15, 30, 20});
    txt::SetClockForTest([now] { return now; });
    const txt::Time endOfDay = txt::FromLocal({2026, 12, 10, 23, 59, 59});
    struct Case {
        const char16_t* command;
        txt::Time from;
        int connection;
    } cases[] = {
        {u"emllasthour", now - 3600, 5},
        {u"emltoday", txt::FromLocal({2026, 12, 10, 0, 0, 0}), 5},
        {u"emllast7", txt::FromLocal({2026, 12, 3, 0, 0, 0}), 5},
        {u"emllast31", txt::FromLocal({2026, 11, 9, 0, 0, 0}), 5},
        {u"emlthismonth", txt::FromLocal({2026, 12, 1, 0, 0, 0}), 5},
        {u"emlreset", txt::FromLocal({2026, 12, 10, 0, 0, 0}), -1},
    };
    // Each case starts from connection 5 with zero times, so the test can see which fields the
    // command changes; only emlreset clears the connection filter, to -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.command));
        state_.reportConnection = 5;
        state_.reportFrom = state_.reportTo = 0;
        Report(c.command);
        EXPECT_EQ(state_.reportFrom, c.from);
        EXPECT_EQ(state_.reportTo, endOfDay);
        EXPECT_EQ(state_.reportConnection, c.connection);
        EXPECT_TRUE(Rebuilt(PageKind::Report));
        EXPECT_EQ(state_.currentConnection, -1);
    }
}

TEST_F(PageCommands, FilterAndResetDialogsRebuildTheReportEvenWhenCancelled) {
    // A stored filter of 100 to 200 for this connection, so the test can check the reset dialog
    // receives those exact values as text.
    state_.reportConnection = id_;
    state_.reportFrom = 100;
    state_.reportTo = 200;
    Report(u"emlresetmsg");
    EXPECT_EQ(dialogs_.calls, (std::vector<StandinDialogs::Call>{
                                  {"EmlReset", {txt::Format(u"%d", id_), u"100", u"200"}}}));
    EXPECT_TRUE(Rebuilt(PageKind::Report));
    Report(u"emlfilter");
    EXPECT_EQ(dialogs_.Names(), (std::vector<std::string>{"EmlFilter"}));
    EXPECT_TRUE(Rebuilt(PageKind::Report));
    Report(u"emlreload");
    EXPECT_TRUE(Rebuilt(PageKind::Report));
    // Reloading the report writes a page that contains UiText(727).
    EXPECT_TRUE(txt::Contains(pages_.last, UiText(727)));
}

class HistoryCommands : public PageCommands {
  protected:
    // A history row whose FILE is `file`; its ID.
    int HistoryRow(const std::u16string& file) {
        const auto lock = state_.configDatabase.Lock();
        odbc::Statement st(state_.configDatabase.connection());
        st.Prepare(
            u"INSERT INTO \"ZARVINDO_EML\" (\"CONID\", \"RECORDS\", \"RECEIVED\", \"FILE\") "
            u"VALUES (1, 1, '2026-12-10 10:00:00', ?)");
        st.Bind(1, file);
        st.Execute();
        odbc::Statement id(state_.configDatabase.connection());
        id.ExecDirect(u"SELECT MAX(ID) FROM ZARVINDO_EML");
        id.Fetch();
        return static_cast<int>(id.GetInt(1).value_or(-1));
    }
    fs::path EmlFolder() const { return fs::path(txt::ToUtf8(state_.emlFolder)); }
    // Creates any missing parent folders, then writes `text` as the whole file.
    void Write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
};

TEST_F(HistoryCommands, CopiesOpenOnlyBelowTheMessageCopyFolder) {
    // One real copy is placed under the message folder, and one file outside it is made reachable
    // by a symlink from inside.
    const fs::path eml = EmlFolder() / "host" / "2026-12-10" / "a1.eml";
    Write(eml, "Subject: x\r\n\r\nbody\r\n");
    const fs::path outside = dir_->path() / "secret.txt";
    Write(outside, "secret");
    fs::create_symlink(outside, EmlFolder() / "host" / "link.eml");
    const int inside = HistoryRow(u"host/2026-12-10/a1.eml");
    const int none = HistoryRow(u"");
    // Four ways out of the message folder: a relative parent, a parent reached through a
    // subfolder, an absolute path, and a symlink that points outside.
    const std::u16string escapes[] = {u"../secret.txt", u"host/../../secret.txt",
                                      txt::FromUtf8(outside.string()), u"host/link.eml"};

    Report(u"emlopen", inside);
    EXPECT_EQ(window_.calls.back(), u"path " + txt::FromUtf8(eml.string()));
    window_.calls.clear();
    // A row with an empty FILE, or no row given at all, opens nothing and shows no message.
    Report(u"emlopen", none);
    Report(u"emlopen");
    EXPECT_TRUE(window_.calls.empty());
    EXPECT_TRUE(boxes_.shown.empty());
    for (const auto& file : escapes) {
        SCOPED_TRACE(U8(file));
        const int row = HistoryRow(file);
        // Each escape path is rejected in the same way by opening, source view and locate: one
        // warning box and no call to the window.
        for (const char16_t* command : {u"emlopen", u"emlsource", u"emllocate"}) {
            boxes_.shown.clear();
            Report(command, row);
            EXPECT_TRUE(window_.calls.empty());
            ASSERT_EQ(boxes_.shown.size(), 1u);
            EXPECT_EQ(boxes_.shown[0].text, UiText(585));
            EXPECT_EQ(boxes_.shown[0].icon, MsgIcon::Exclamation);
        }
    }
    // Viewing the source copies a message to its path plus ".txt" (see below), so this checks that
    // no copy was made next to the outside file.
    EXPECT_FALSE(fs::exists(dir_->path() / "secret.txt.txt"));
    EXPECT_TRUE(pages_.shown.empty());
}

TEST_F(HistoryCommands, SourceIsCopiedOnceAndPrivate) {
    const fs::path eml = EmlFolder() / "host" / "2026-12-10" / "a2.eml";
    Write(eml, "Subject: first\r\n\r\nbody\r\n");
    const int row = HistoryRow(u"host/2026-12-10/a2.eml");
    Report(u"emlsource", row);
    // The source view opens a copy named after the message with ".txt" added, and the copy is
    // readable and writable only by its owner (mode 0600).
    const fs::path text = fs::path(eml.string() + ".txt");
    EXPECT_EQ(window_.calls.back(), u"path " + txt::FromUtf8(text.string()));
    struct stat st {};
    ASSERT_EQ(::stat(text.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second time the existing copy opens as it is.
    Write(eml, "Subject: changed\r\n");
    Report(u"emlsource", row);
    EXPECT_EQ(window_.calls.back(), u"path " + txt::FromUtf8(text.string()));
    std::ifstream in(text);
    std::string first;
    std::getline(in, first);
    // getline removes the LF but keeps the CR, so the original first line is read back as
    // "Subject: first\r".
    EXPECT_EQ(first, "Subject: first\r");

    // A copy that cannot be made opens nothing.
    window_.calls.clear();
    // The row points at a file that does not exist, so no copy can be made and nothing opens.
    const int missing = HistoryRow(u"host/2026-12-10/gone.eml");
    Report(u"emlsource", missing);
    EXPECT_TRUE(window_.calls.empty());
}

TEST_F(HistoryCommands, LocateFallsBackToTheFolderWithoutASessionBus) {
    // With the session bus pointed at a path that does not exist, locate cannot use the bus and
    // opens the message's folder.
    const fixtures::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const fs::path eml = EmlFolder() / "host" / "2026-12-10" / "a3.eml";
    Write(eml, "Subject: x\r\n\r\n");
    Report(u"emllocate", HistoryRow(u"host/2026-12-10/a3.eml"));
    // The fallback happens asynchronously, so the test waits up to five seconds for the window
    // call.
    EXPECT_TRUE(WaitFor([&] { return !window_.calls.empty(); }));
    EXPECT_EQ(window_.calls.back(), u"path " + txt::FromUtf8(eml.parent_path().string()));
}

// The target and table commands through the real dialogs, worked by keys, on a real
// SQLite file and a real PostgreSQL database: a table with a DECIMAL(12,2) and a DATE
// column, and a connection whose fields carry labels.
struct RealTarget {
    const char* name;
    bool postgres;
};

// Gives the parameter's name in gtest output rather than its raw bytes.
void PrintTo(const RealTarget& t, std::ostream* os) {
    *os << t.name;
}

class RealTargetCommands : public PageCommands, public ::testing::WithParamInterface<RealTarget> {
  protected:
    // Each run builds zv_shop again on its target, with the key column declared in the form each
    // database supports, and stores three labelled fields; the "id" key is left out of that list.
    void SetUp() override {
        PageCommands::SetUp();
        target_ = GetParam().postgres ? fixtures::PostgresServer::Shared().ConnectString()
                                      : fixtures::SqliteConnectString(dir_->File("shop.db"));
        {
            odbc::Connection db;
            db.Connect(target_);
            db.Execute(u"DROP TABLE IF EXISTS zv_shop");
            db.Execute(std::u16string(u"CREATE TABLE zv_shop (id ") +
                       (GetParam().postgres ? u"SERIAL PRIMARY KEY"
                                            : u"INTEGER PRIMARY KEY AUTOINCREMENT") +
                       u", customer VARCHAR(80), amount DECIMAL(12,2), ordered DATE)");
        }
        DBFieldsContext fields;
        for (const auto& [column, label] :
             {std::pair<std::u16string, std::u16string>{u"customer", u"Customer:"},
              {u"amount", u"Total:"},
              {u"ordered", u"Date:"}}) {
            FieldDefinition f;
            f.name = column;
            f.label = label;
            // These type values are only where each field starts; the table dialog and the refresh
            // replace them with the types the target reports.
            f.sqlType = 12;
            f.precision = 12;
            f.endText = u"[ENDOFLINE]";
            fields.AppendField(f);
        }
        ASSERT_EQ(SetConnectionOdbc(state_, id_, target_), 1);
        ASSERT_EQ(SetConnectionTable(state_, id_, u"zv_shop"), 1);
        ASSERT_EQ(SetConnectionFields(state_, id_, WriteFieldDefinitions(fields)), 1);
    }

    // A connect string of the same kind whose database cannot be reached.
    std::u16string Unreachable() const {
        // For PostgreSQL the port in the connect string is replaced with a loopback port that
        // nothing listens on; for SQLite the file lies in a folder that does not exist.
        if (GetParam().postgres) {
            return txt::Replaced(
                target_, txt::Format(u"Port=%d;", fixtures::PostgresServer::Shared().port()),
                txt::Format(u"Port=%d;", fixtures::UnusedLoopbackPort()));
        }
        return fixtures::SqliteConnectString(dir_->File("gone") + "/shop.db");
    }

    // One thing the user does in a dialog, once `ready` holds (always when empty).
    template <typename Dialog>
    struct Step {
        // An empty `ready` lets `act` run on the first poll that finds the dialog open.
        std::function<bool(Dialog&)> ready;
        std::function<void(Dialog&)> act;
    };

    // Runs `command` of the connection page while the user works the dialog it opens, step
    // by step from the dialog's own event loop; the last step must close it.
    template <typename Dialog>
    void WithDialog(std::u16string_view command, std::vector<Step<Dialog>> steps) {
        // The timer fires inside the modal dialog's own event loop, which runs while
        // RunConnectionPageCommand blocks; each tick runs at most one step, and only once that
        // step is ready.
        std::size_t done = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Ticks with no modal dialog of the expected type open do nothing, so steps wait until
            // the dialog appears.
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // A dialog still open after 60 seconds, or after all steps have run, is rejected so
            // the command returns and the test can finish.
            if (clock.elapsed() > 60000 || done == steps.size()) {
                ADD_FAILURE() << "the dialog stays open after step " << done;
                dialog->reject();
                return;
            }
            if (!steps[done].ready || steps[done].ready(*dialog)) {
                steps[done++].act(*dialog);
            }
        });
        poll.start();
        pages_.shown.clear();
        RunConnectionPageCommand(real_, command, std::nullopt);
        // Every step must have run by the time the command returns; a dialog that closed early
        // leaves some steps undone.
        EXPECT_EQ(done, steps.size());
    }

    // `real_` takes `qtDialogs_` by reference, so `qtDialogs_` must be declared before it.
    QtDialogs qtDialogs_{PageContext{state_, boxes_, &pages_}, nullptr};
    LinkContext real_{{state_, boxes_, &pages_}, window_, qtDialogs_};
};

TEST_P(RealTargetCommands, EnterInTheConnectStringIsOkAndLineBreaksAreDropped) {
    using TargetStep = Step<TargetDialog>;
    const std::u16string fields = GetConnectionFields(state_, id_);
    // Space on the manual check box turns on the connect-string editor; the cursor is moved to the
    // end so Return goes after the stored string.
    const auto editByHand = [](TargetDialog& d) {
        QTest::keyClick(d.manualCheck(), Qt::Key_Space);
        ASSERT_TRUE(d.connectEdit()->isEnabled());
        d.connectEdit()->setFocus();
        d.connectEdit()->moveCursor(QTextCursor::End);
    };

    // Enter after the stored string: OK, and the target stays as it was.
    WithDialog<TargetDialog>(u"editconodbc",
                             {TargetStep{{}, [&](TargetDialog& d) {
                                             editByHand(d);
                                             // Return in the connect-string editor acts as OK
                                             // instead of adding a line.
                                             QTest::keyClick(d.connectEdit(), Qt::Key_Return);
                                             EXPECT_EQ(d.result(), QDialog::Accepted);
                                         }}});
    EXPECT_EQ(GetConnectionOdbc(state_, id_), target_);
    EXPECT_EQ(GetConnectionTable(state_, id_), u"zv_shop");
    EXPECT_EQ(GetConnectionFields(state_, id_), fields);
    EXPECT_TRUE(Rebuilt(PageKind::Connection));

    // The string pasted over two lines with a line break after it: Test opens the target,
    // and Enter on the keypad stores it as one line, the same target.
    const std::size_t semicolon = target_.find(u';');
    const std::u16string pasted =
        target_.substr(0, semicolon + 1) + u"\n" + target_.substr(semicolon + 1) + u"\r\n";
    boxes_.shown.clear();
    WithDialog<TargetDialog>(u"editconodbc",
                             {TargetStep{{},
                                         [&](TargetDialog& d) {
                                             editByHand(d);
                                             d.connectEdit()->selectAll();
                                             d.connectEdit()->insertPlainText(Qs(pasted));
                                             EXPECT_EQ(d.connectEdit()->blockCount(), 3);
                                             d.testButton()->setFocus();
                                             QTest::keyClick(d.testButton(), Qt::Key_Space);
                                         }},
                              TargetStep{[](TargetDialog& d) { return !d.testRunning(); },
                                         [&](TargetDialog& d) {
                                             ASSERT_EQ(boxes_.shown.size(), 1u);
                                             EXPECT_EQ(boxes_.shown[0].text, UiText(241));
                                             d.connectEdit()->setFocus();
                                             // Enter on the keypad is treated the same as Return:
                                             // OK, and the stored target equals the one-line
                                             // original.
                                             QTest::keyClick(d.connectEdit(), Qt::Key_Enter,
                                                             Qt::KeypadModifier);
                                             EXPECT_EQ(d.result(), QDialog::Accepted);
                                         }}});
    EXPECT_EQ(GetConnectionOdbc(state_, id_), target_);
    EXPECT_EQ(GetConnectionTable(state_, id_), u"zv_shop");
    EXPECT_EQ(GetConnectionFields(state_, id_), fields);
    // No database file was made under a name with a line break.
    for (const auto& entry : fs::directory_iterator(dir_->path())) {
        EXPECT_EQ(entry.path().filename().string().find_first_of("\r\n"), std::string::npos)
            << entry.path();
    }
}

// The table dialog describes the columns as the field-list refresh does: the SQLite driver
// reports DECIMAL(12,2) as VARCHAR, the declared type decides.
TEST_P(RealTargetCommands, TableDialogShowsAndStoresTheColumnsAsTheRefreshDoes) {
    // Returns the top-level row whose first column is `column`, or nullptr when no row matches.
    const auto row = [](TableDialog& d, const QString& column) -> QTreeWidgetItem* {
        for (int i = 0; i < d.columnList()->topLevelItemCount(); ++i) {
            if (d.columnList()->topLevelItem(i)->text(0) == column) {
                return d.columnList()->topLevelItem(i);
            }
        }
        return nullptr;
    };
    // The expected type text: each backend shows its own name for the declared numeric type, and
    // the date column shows DATE on both.
    const QString number =
        Tx(261) + QStringLiteral(": ") +
        (GetParam().postgres ? QStringLiteral("NUMERIC(12,2)") : QStringLiteral("DECIMAL(12,2)"));
    const QString date = Tx(262) + QStringLiteral(": DATE");
    const auto loaded = [](TableDialog& d) { return !d.loading(); };
    WithDialog<TableDialog>(
        u"editcontable",
        {Step<TableDialog>{loaded, [&](TableDialog& d) {
                               EXPECT_EQ(d.table(), u"zv_shop");
                               QTreeWidgetItem* amount = row(d, QStringLiteral("amount"));
                               QTreeWidgetItem* ordered = row(d, QStringLiteral("ordered"));
                               ASSERT_TRUE(amount != nullptr && ordered != nullptr);
                               EXPECT_EQ(amount->text(1), number);
                               EXPECT_EQ(ordered->text(1), date);
                               d.tableList()->setFocus();
                               // Return in the table list confirms the selected table, zv_shop, as
                               // OK.
                               QTest::keyClick(d.tableList(), Qt::Key_Return);
                               EXPECT_EQ(d.result(), QDialog::Accepted);
                           }}});
    const std::u16string stored = GetConnectionFields(state_, id_);
    DBFieldsContext ctx;
    ReadFieldDefinitions(ctx, stored, state_);
    // Four fields are stored: the key column "id" was added at index 0, so "amount" is at index 2
    // and keeps the label "Total:" it had before the dialog.
    ASSERT_EQ(ctx.FieldCount(), 4u);
    EXPECT_EQ(ctx.TNAME[2], u"amount");
    EXPECT_EQ(ctx.TPREC[2], 12u);
    EXPECT_EQ(ctx.TSCAL[2], 2);
    EXPECT_EQ(ctx.SNAME[2], u"Total:");
    EXPECT_EQ(ctx.TSQLT[3], 91);
    // The connection page shows the same, and the refresh finds nothing to change.
    EXPECT_TRUE(Rebuilt(PageKind::Connection));
    EXPECT_TRUE(txt::Contains(pages_.last, Us(number))) << U8(pages_.last);
    EXPECT_TRUE(txt::Contains(pages_.last, Us(date)));
    // The page must not show a "TYPE_" name, which shows the type text came from the declared
    // type.
    EXPECT_FALSE(txt::Contains(pages_.last, u"TYPE_"));
    // The refresh succeeds and leaves the stored list exactly as the dialog wrote it.
    EXPECT_TRUE(SyncFieldList(state_, id_));
    EXPECT_EQ(GetConnectionFields(state_, id_), stored);
}

// A target that is down: OK in the table dialog says why and keeps the stored table and
// fields, also after the table reset was confirmed.
TEST_P(RealTargetCommands, UnreachableTargetKeepsTableAndFields) {
    ASSERT_EQ(SetConnectionOdbc(state_, id_, Unreachable()), 1);
    ASSERT_EQ(SetConnectionSampleMessage(state_, id_, u"<p>sample</p>"), 1);
    const std::u16string fields = GetConnectionFields(state_, id_);
    boxes_.answer = MsgAnswer::Yes;
    // Both commands open the table dialog; for the reset, the Yes answer has already confirmed the
    // question.
    for (const std::u16string_view command : {u"editcontable", u"editconresettable"}) {
        SCOPED_TRACE(U8(std::u16string(command)));
        boxes_.shown.clear();
        WithDialog<TableDialog>(
            command, {Step<TableDialog>{[](TableDialog& d) { return !d.loading(); },
                                        [&](TableDialog& d) {
                                            EXPECT_EQ(d.tableList()->count(), 0);
                                            EXPECT_FALSE(d.tablesRead());
                                            d.tableList()->setFocus();
                                            QTest::keyClick(d.tableList(), Qt::Key_Return);
                                            // The dialog returns kTablesUnread in place of an
                                            // accepted result when the target's tables could not
                                            // be read.
                                            EXPECT_EQ(d.result(), TableDialog::kTablesUnread);
                                        }}});
        ASSERT_FALSE(boxes_.shown.empty());
        EXPECT_EQ(boxes_.shown.back().text, UiText(1546));
        EXPECT_EQ(boxes_.shown.back().icon, MsgIcon::Exclamation);
        EXPECT_EQ(GetConnectionTable(state_, id_), u"zv_shop");
        EXPECT_EQ(GetConnectionFields(state_, id_), fields);
        EXPECT_TRUE(pages_.shown.empty());
    }
    // The sample is also kept after the confirmed reset, because the unread tables stopped the
    // reset before anything was erased.
    CZARVINDO_CONNECTS rs(state_.configDatabase);
    ASSERT_TRUE(OpenById(rs, id_) && !rs.IsEOF());
    EXPECT_EQ(ReadBlobText(rs.m_SAMPLEMESSAGE), u"<p>sample</p>");
}

// Test and the table dialog only read the target, within the target time-outs: a missing
// SQLite file is not made, and a PostgreSQL port that accepts and never answers ends the
// wait instead of keeping the dialog busy.
TEST_P(RealTargetCommands, TestAndTableDialogOnlyReadTheTarget) {
    // The scripted server accepts a connection and never answers, so a client reading from it
    // waits until its own time-out runs out.
    fixtures::ScriptedServer silent([](fixtures::ServerConnection& c) { c.WaitForClose(); },
                                    std::nullopt, 120000);
    // A 2-second connect time-out, so the 15-second limits below are only reached if the time-out
    // is ignored.
    state_.targetConnectSec = 2;
    const std::string missingFile = dir_->File("missing.db");
    const std::u16string missing =
        GetParam().postgres
            ? txt::Replaced(target_,
                            txt::Format(u"Port=%d;", fixtures::PostgresServer::Shared().port()),
                            txt::Format(u"Port=%d;", silent.Port()))
            : fixtures::SqliteConnectString(missingFile);
    // The missing target must differ from the stored one, or the checks below would prove nothing.
    ASSERT_NE(missing, target_);
    ASSERT_EQ(SetConnectionOdbc(state_, id_, missing), 1);
    const std::u16string fields = GetConnectionFields(state_, id_);
    QElapsedTimer clock;

    boxes_.shown.clear();
    WithDialog<TargetDialog>(
        u"editconodbc", {Step<TargetDialog>{{},
                                            [&](TargetDialog& d) {
                                                QTest::keyClick(d.manualCheck(), Qt::Key_Space);
                                                clock.start();
                                                d.testButton()->setFocus();
                                                QTest::keyClick(d.testButton(), Qt::Key_Space);
                                            }},
                         Step<TargetDialog>{[](TargetDialog& d) { return !d.testRunning(); },
                                            [&](TargetDialog& d) {
                                                EXPECT_LT(clock.elapsed(), 15000);
                                                ASSERT_EQ(boxes_.shown.size(), 1u);
                                                // The test reports an error box, not the success
                                                // message UiText(241), well within 15 seconds.
                                                EXPECT_NE(boxes_.shown[0].text, UiText(241));
                                                EXPECT_EQ(boxes_.shown[0].icon, MsgIcon::Error);
                                                // Escape cancels the target dialog, so the stored
                                                // target stays `missing`.
                                                QTest::keyClick(&d, Qt::Key_Escape);
                                                EXPECT_EQ(d.result(), QDialog::Rejected);
                                            }}});

    clock.start();
    WithDialog<TableDialog>(u"editcontable",
                            {Step<TableDialog>{[](TableDialog& d) { return !d.loading(); },
                                               [&](TableDialog& d) {
                                                   EXPECT_LT(clock.elapsed(), 15000);
                                                   EXPECT_FALSE(d.tablesRead());
                                                   QTest::keyClick(&d, Qt::Key_Escape);
                                                   EXPECT_EQ(d.result(), QDialog::Rejected);
                                               }}});
    // Neither the test nor the table dialog created the SQLite file; for PostgreSQL this path is
    // never used and never exists.
    EXPECT_FALSE(fs::exists(missingFile));
    EXPECT_EQ(GetConnectionOdbc(state_, id_), missing);
    EXPECT_EQ(GetConnectionTable(state_, id_), u"zv_shop");
    EXPECT_EQ(GetConnectionFields(state_, id_), fields);
}

// The name function makes each test's name end in SQLite or PostgreSQL rather than a number.
INSTANTIATE_TEST_SUITE_P(Targets, RealTargetCommands,
                         ::testing::Values(RealTarget{"SQLite", false},
                                           RealTarget{"PostgreSQL", true}),
                         [](const ::testing::TestParamInfo<RealTarget>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace editortest
