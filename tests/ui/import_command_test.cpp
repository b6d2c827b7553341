// IMPORT CONNECTION of the connections page as the window runs it: the link, the real
// dialogs with the file dialog answered, the box that says what became of the file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config/config_setup.h"
#include "core/state/window_ports.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/sqlite_schema.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/held_database.h"
#include "tests/ui/editor_fixture.h"
#include "tests/ui/ui_test_app.h"
#include "ui/dialogs/export/connection_export.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/dispatcher/link_dispatcher.h"
#include "ui/dispatcher/window_commands.h"
#include "ui/pages/page_template.h"

namespace editortest {
namespace {

namespace fs = std::filesystem;

class NoWindow : public WindowCommands {
  public:
    void OnTimerButton() override {}
    void RequestRun(int) override {}
    std::u16string BrowseForFolder(const std::u16string&) override { return {}; }
    void HoldTimedRuns(bool) override {}
    void ShowPageBusy(bool) override {}
    bool OpenAddress(std::u16string_view) override { return false; }
    bool OpenPath(std::u16string_view) override { return false; }
    bool RunInBackground(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
        return true;
    }
};

class Pages : public PageHost, public BrowserView {
  public:
    void PageShown(PageKind kind) override { shown.push_back(kind); }
    void WritePage(const std::u16string&) override {}
    std::vector<PageKind> shown;
};

class ImportCommand : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        uitest::App();
        state_.browser = &pages_;
        source_ = AddOrdersConnection(-1, OrdersTarget(), u"Orders from the shop");
        exported_ = dir_->path() / "Orders.quib.db";
        ASSERT_EQ(ExportConnection(state_, source_, txt::FromUtf8(exported_.string())),
                  ExportResult::Written);
    }
    void TearDown() override {
        state_.browser = nullptr;
        EditorTest::TearDown();
    }

    // Runs the link command with the file dialog answered by `file`.
    void Import(const fs::path& file) {
        bool answered = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && !answered) {
                answered = true;
                dialog->selectFile(QString::fromStdString(file.string()));
                static_cast<QDialog*>(dialog)->accept();
            }
        });
        poll.start();
        pages_.shown.clear();
        boxes_.shown.clear();
        DispatchLink(links_, LinkTo(u"importconnect"));
        EXPECT_TRUE(answered) << "no file dialog";
    }

    int Connections() {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(txt::ToUtf8(state_.dataFolder) + "zarvindo.db"));
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT COUNT(*) FROM \"ZARVINDO_CONNECTS\"");
        EXPECT_TRUE(st.Fetch());
        return std::stoi(txt::ToUtf8(st.GetText(1).value_or(u"-1")));
    }

    int source_ = 0;
    fs::path exported_;
    NoWindow window_;
    Pages pages_;
    QtDialogs dialogs_{PageContext{state_, boxes_, &pages_}, nullptr};
    LinkContext links_{{state_, boxes_, &pages_}, window_, dialogs_};
};

// A file whose export table is a view that writes a file when read (an autostart entry,
// here inside the test's folder) is refused with a box; nothing is written or added. The
// plain export beside it imports and rebuilds the connections page.
TEST_F(ImportCommand, AViewThatWritesAFileIsRefusedAndAPlainExportImports) {
    const fs::path planted = dir_->path() / "autostart" / "zarvindo.desktop";
    fs::create_directories(planted.parent_path());
    const fs::path crafted = dir_->path() / "crafted.quib.db";
    fs::copy_file(exported_, crafted);
    {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(crafted.string()));
        db.Execute(u"ALTER TABLE \"ZARVINDO_EXPORT\" RENAME TO \"data\"");
        db.Execute(
            u"CREATE VIEW \"ZARVINDO_EXPORT\" AS SELECT *, blob_export("
            u"X'5B4465736B746F7020456E7472795D0A457865633D7368', '" +
            txt::FromUtf8(planted.string()) + u"') AS \"written\" FROM \"data\"");
    }
    const int before = Connections();
    Import(crafted);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(1547));
    EXPECT_EQ(boxes_.shown[0].caption, UiText(534));
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_EQ(Connections(), before);
    EXPECT_TRUE(pages_.shown.empty());

    Import(exported_);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Connections(), before + 1);
    EXPECT_EQ(pages_.shown, std::vector<PageKind>{PageKind::Connections});
}

// The connections table of a zarvindo.db from elsewhere calls blob_export from a check, a
// generated column, an expression index or a partial index: IMPORT CONNECTION writes no
// file. Without the element the same export imports.
TEST_F(ImportCommand, AConnectionsTableThatCallsFileFunctionsWritesNoFile) {
    const fs::path planted = dir_->path() / "planted.desktop";
    const std::string call = "blob_export(X'5B4465736B746F7020456E7472795D0A', " +
                             fixtures::SqlLiteral(planted.string()) + ")";
    const std::string database = txt::ToUtf8(state_.dataFolder) + "zarvindo.db";
    const struct {
        const char* name;
        std::string sql;
        std::string undo;
    } cases[] = {
        {"check",
         "ALTER TABLE ZARVINDO_CONNECTS ADD COLUMN c TEXT CHECK (coalesce(" + call + ", 1));",
         "ALTER TABLE ZARVINDO_CONNECTS DROP COLUMN c;"},
        {"generated column",
         "ALTER TABLE ZARVINDO_CONNECTS ADD COLUMN g TEXT GENERATED ALWAYS AS (" + call + ");",
         "ALTER TABLE ZARVINDO_CONNECTS DROP COLUMN g;"},
        {"expression index", "CREATE INDEX e ON ZARVINDO_CONNECTS((" + call + "));",
         "DROP INDEX e;"},
        {"partial index",
         "CREATE INDEX p ON ZARVINDO_CONNECTS(ID) WHERE coalesce(" + call + ", 1);",
         "DROP INDEX p;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state_.configDatabase.Close();
        fixtures::MakeSqliteFile(database, c.sql);
        const int before = Connections();
        Import(exported_);
        EXPECT_FALSE(fs::exists(planted));
        EXPECT_EQ(Connections(), before);
        EXPECT_EQ(boxes_.shown.size(), 1u);
        state_.configDatabase.Close();
        fixtures::MakeSqliteFile(database, c.undo);
    }
    const int before = Connections();
    Import(exported_);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Connections(), before + 1);
    EXPECT_FALSE(fs::exists(planted));
}

// Another program holds zarvindo.db (exclusive locking mode) past CONFIGLOCKWAIT: the
// box says so with the database and the wait; nothing is added. Once it lets go, the same
// file imports.
TEST_F(ImportCommand, AConfigurationDatabaseHeldByAnotherProgramIsSaid) {
    const int before = Connections();
    const std::string database = txt::ToUtf8(state_.dataFolder) + "zarvindo.db";
    state_.configDatabase.Close();
    state_.configLockWaitSec = 1;
    state_.configConnectString =
        MakeConfigConnectString(state_.accessDriverName, state_.dataFolder, false, 1).value();
    runsetup::HeldDatabase holder(database);

    const ImportResult r = ImportConnection(state_, txt::FromUtf8(exported_.string()));
    EXPECT_EQ(r.status, ImportStatus::Refused);
    EXPECT_EQ(r.newId, -1);
    Import(exported_);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              UiText(1548) + u"\n\n" + UiText(1540) + u" " + txt::FromUtf8(database) + u" (1 s).");
    EXPECT_TRUE(pages_.shown.empty());

    // Found held before (a window start that waited for it): tried again with a short wait
    // only, which the box does not take for CONFIGLOCKWAIT.
    state_.configDatabase.Close();
    state_.configHeld = true;
    state_.configLockWaitSec = 10;
    Import(exported_);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              UiText(1548) + u"\n\n" + UiText(1563) + u" " + txt::FromUtf8(database) + u".");
    EXPECT_TRUE(state_.configHeld);

    holder.Release();
    EXPECT_EQ(Connections(), before);
    Import(exported_);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Connections(), before + 1);
}

// A refusal of another kind (here a rule of the database that aborts the insert) is said
// with the driver's own text, any password in it masked.
TEST_F(ImportCommand, AnyOtherRefusalIsSaidWithTheDriversText) {
    const int before = Connections();
    {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(txt::ToUtf8(state_.dataFolder) + "zarvindo.db"));
        db.Execute(
            u"CREATE TRIGGER refuse BEFORE INSERT ON \"ZARVINDO_CONNECTS\" BEGIN SELECT "
            u"RAISE(ABORT, 'no new rows; PWD=Secret99'); END");
    }
    const ImportResult r = ImportConnection(state_, txt::FromUtf8(exported_.string()));
    EXPECT_EQ(r.status, ImportStatus::Refused);
    EXPECT_NE(r.reason.find(u"no new rows"), std::u16string::npos) << txt::ToUtf8(r.reason);
    EXPECT_EQ(r.reason.find(u"Secret99"), std::u16string::npos) << txt::ToUtf8(r.reason);
    Import(exported_);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(1548) + u"\n\n" + r.reason);
    EXPECT_EQ(Connections(), before);
}

// A configuration database from elsewhere whose trigger drops the new row without an error
// (RAISE(IGNORE) before the insert, a DELETE after it): the import says that nothing was
// added and why, and names no other connection as the imported one.
TEST_F(ImportCommand, ARowATriggerDropsIsNotImported) {
    const int before = Connections();
    const struct {
        const char* name;
        std::u16string trigger;
    } triggers[] = {
        {"ignored before the insert",
         u"CREATE TRIGGER dropper BEFORE INSERT ON \"ZARVINDO_CONNECTS\" BEGIN SELECT "
         u"RAISE(IGNORE); END"},
        {"deleted after the insert",
         u"CREATE TRIGGER dropper AFTER INSERT ON \"ZARVINDO_CONNECTS\" BEGIN DELETE FROM "
         u"\"ZARVINDO_CONNECTS\" WHERE \"ID\" = NEW.\"ID\"; END"},
    };
    const auto execute = [&](const std::u16string& sql) {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(txt::ToUtf8(state_.dataFolder) + "zarvindo.db"));
        db.Execute(sql);
    };
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.name);
        execute(t.trigger);
        const ImportResult r = ImportConnection(state_, txt::FromUtf8(exported_.string()));
        EXPECT_EQ(r.status, ImportStatus::Refused);
        EXPECT_EQ(r.newId, -1);
        EXPECT_EQ(r.reason, UiText(1559));
        Import(exported_);
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, UiText(1548) + u"\n\n" + UiText(1559));
        EXPECT_TRUE(pages_.shown.empty());
        EXPECT_EQ(Connections(), before);
        execute(u"DROP TRIGGER dropper");
    }
    const ImportResult r = ImportConnection(state_, txt::FromUtf8(exported_.string()));
    EXPECT_EQ(r.status, ImportStatus::Imported);
    EXPECT_GT(r.newId, source_);
    EXPECT_EQ(Connections(), before + 1);
}

// A configuration database that is not this user's own file (here its -wal is a link to
// nothing) is not opened: the box says why, nothing is made at the link's target, and once
// the link is gone the same file imports.
TEST_F(ImportCommand, AConfigurationDatabaseThatIsNotThisUsersOwnIsSaid) {
    const int before = Connections();
    state_.configDatabase.Close();
    const fs::path wal = txt::ToUtf8(state_.dataFolder) + "zarvindo.db-wal";
    const fs::path elsewhere = dir_->path() / "elsewhere-wal";
    fs::create_symlink(elsewhere, wal);
    Import(exported_);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(1548) + u"\n\n" + UiText(1558) + u" " +
                                        txt::FromUtf8(wal.string()) + u" " + UiText(1551) + u".");
    EXPECT_TRUE(pages_.shown.empty());
    EXPECT_FALSE(fs::exists(elsewhere));
    fs::remove(wal);
    EXPECT_EQ(Connections(), before);
    Import(exported_);
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(Connections(), before + 1);
}

}  // namespace
}  // namespace editortest
