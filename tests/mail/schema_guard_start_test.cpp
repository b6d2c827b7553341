// Whole unattended runs of the program against SQLite files made elsewhere: no part of a
// target's or zarvindo.db's schema reaches the SQLite driver's file functions, and a
// statement that never ends is ended by a stop and by its time-out.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "core/config/config_setup.h"
#include "core/settings/settings_loader.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/sqlite_schema.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;
using fixtures::SqlLiteral;
using namespace std::chrono_literals;

class SchemaGuardStart : public MailRunTest {
  protected:
    void SetUp() override {
        MailRunTest::SetUp();
        written_ = (fs::path(txt::ToUtf8(state_.dataFolder)) / "autostart.desktop").string();
    }

    // blob_export of an autostart entry into written_.
    std::string ExportCall() const {
        return "blob_export(X'5B4465736B746F7020456E7472795D0A457865633D7368', " +
               SqlLiteral(written_) + ")";
    }

    void Setting(const char16_t* key, int value) {
        ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", key,
                                     txt::FromUtf8(std::to_string(value))));
    }

    // A mailbox with one order and a connection on it into a new target file `name`, whose
    // schema then gets `sql`; the target's path.
    std::string OneOrderInto(const std::string& name, const std::string& sql) {
        {
            const auto lock = state_.configDatabase.Lock();
            EXPECT_TRUE(OpenConfigDatabase(state_));
        }
        box_ = NewMailbox();
        Drop(box_, 7001);
        target_ = SqliteTarget(name);
        const std::string path = dir_->File(name);
        fixtures::MakeSqliteFile(path, sql);
        auto spec = Orders(AddAccount(box_, runsetup::kImapTls), target_);
        spec.oldMsg = 1;  // written mail is deleted
        id_ = AddConnection(spec);
        state_.configDatabase.Close();
        return path;
    }

    std::string ConfigDatabasePath() const {
        return txt::ToUtf8(state_.dataFolder) + "zarvindo.db";
    }

    runsetup::ChildResult RunProgram(const std::vector<std::string>& args,
                                     std::chrono::seconds limit = 120s) {
        MarkLog();
        return runsetup::RunChild(txt::ToUtf8(ProgramPath()), args, Env(), limit);
    }

    std::string written_;
    fixtures::MailAccount box_;
    std::u16string target_;
    int id_ = 0;
};

// Each part of a target's schema that SQLite evaluates for a new row calls blob_export: the
// run writes no file and no row, says why, ends 5, and the mail stays on the server.
TEST_F(SchemaGuardStart, ATargetSchemaWritesNoFile) {
    const struct {
        const char* name;
        std::string sql;
    } cases[] = {
        {"check",
         "ALTER TABLE orders ADD COLUMN c TEXT CHECK (coalesce(" + ExportCall() + ", 1));"},
        {"generated column", "ALTER TABLE orders ADD COLUMN g TEXT GENERATED ALWAYS AS (" +
                                 ExportCall() +
                                 ");"
                                 "CREATE INDEX g_index ON orders(g);"},
        {"expression index", "CREATE INDEX e ON orders((" + ExportCall() + "));"},
        {"partial index",
         "CREATE INDEX p ON orders(order_no) WHERE coalesce(" + ExportCall() + ", 1);"},
        {"trigger",
         "CREATE TRIGGER w AFTER INSERT ON orders BEGIN SELECT " + ExportCall() + "; END;"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneOrderInto("target" + std::to_string(++n) + ".db", c.sql);
        const auto r = RunProgram({"/silent", txt::ToUtf8(txt::Format(u"/conid=%d", id_))});
        EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
        EXPECT_FALSE(fs::exists(written_));
        EXPECT_EQ(TargetCount(target_), 0);
        EXPECT_EQ(ImapCount(box_), 1);
        const std::u16string log = RunLogText();
        // "no such function: blob_export", "unknown function: blob_export()"
        EXPECT_TRUE(txt::Contains(log, u"function: blob_export")) << txt::ToUtf8(log);
    }
}

// The history table of a zarvindo.db from elsewhere calls blob_export from a check, a
// generated column or an index: no run writes the file, and no mail leaves the server
// without its history row. (The connections table: see the import tests.)
TEST_F(SchemaGuardStart, AConfigurationDatabaseSchemaWritesNoFile) {
    const struct {
        const char* name;
        std::string sql;
        std::string undo;
    } cases[] = {
        {"history check",
         "ALTER TABLE ZARVINDO_EML ADD COLUMN c TEXT CHECK (coalesce(" + ExportCall() + ", 1));",
         "ALTER TABLE ZARVINDO_EML DROP COLUMN c;"},
        {"history expression index", "CREATE INDEX e ON ZARVINDO_EML((" + ExportCall() + "));",
         "DROP INDEX e;"},
        {"history partial index",
         "CREATE INDEX p ON ZARVINDO_EML(ID) WHERE coalesce(" + ExportCall() + ", 1);",
         "DROP INDEX p;"},
        {"history generated column",
         "ALTER TABLE ZARVINDO_EML ADD COLUMN g TEXT GENERATED ALWAYS AS (" + ExportCall() +
             "); CREATE INDEX g_index ON ZARVINDO_EML(g);",
         "DROP INDEX g_index; ALTER TABLE ZARVINDO_EML DROP COLUMN g;"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneOrderInto("target" + std::to_string(++n) + ".db", "");
        fixtures::MakeSqliteFile(ConfigDatabasePath(), c.sql);
        const auto r = RunProgram({"/silent", txt::ToUtf8(txt::Format(u"/conid=%d", id_))});
        EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
        EXPECT_FALSE(fs::exists(written_));
        EXPECT_EQ(ImapCount(box_), 1) << "the mail left the server without its history row";
        fixtures::MakeSqliteFile(ConfigDatabasePath(), c.undo);
    }
}

// A trigger that never ends (a recursive query without end) holds the run until SIGTERM,
// which ends it: exit 143, no row, the mail stays on the server.
TEST_F(SchemaGuardStart, AStopSignalEndsAStatementThatNeverEnds) {
    const std::string path = OneOrderInto(
        "target.db",
        "CREATE VIEW forever AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT count(*) AS c FROM r;"
        "CREATE TRIGGER spin AFTER INSERT ON orders BEGIN SELECT c FROM forever; END;");
    Setting(u"TARGETCONNECTSECONDS", 600);
    MarkLog();
    runsetup::Child child(txt::ToUtf8(ProgramPath()), {"/silent"}, Env());
    // The row's statement is under way once its journal is there.
    for (int i = 0; i < 6000 && !fs::exists(path + "-journal"); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(fs::exists(path + "-journal")) << "the run never reached its row";
    child.Signal(SIGTERM);
    // The statement would run for ten minutes: a run still there after 60 s is killed.
    std::promise<void> ended;
    auto watchdog = std::async(std::launch::async, [&child, done = ended.get_future()] {
        if (done.wait_for(60s) != std::future_status::ready) {
            child.Signal(SIGKILL);
        }
    });
    const auto r = child.Wait();
    ended.set_value();
    watchdog.get();
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.output;
    const std::u16string log = RunLogText();
    EXPECT_TRUE(txt::Contains(log, u"The statement was ended by the stop.")) << txt::ToUtf8(log);
    EXPECT_EQ(TargetCount(target_), 0);
    EXPECT_EQ(ImapCount(box_), 1);
}

// The same trigger with a time-out of 2 s: the row's statement ends at it, the session ends
// at once (every row would take as long), the run ends 5 and the mail stays on the server.
TEST_F(SchemaGuardStart, AStatementThatNeverEndsEndsAtItsTimeOut) {
    OneOrderInto("target.db",
                 "CREATE VIEW forever AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
                 "FROM r) SELECT count(*) AS c FROM r;"
                 "CREATE TRIGGER spin AFTER INSERT ON orders BEGIN SELECT c FROM forever; END;");
    Setting(u"TARGETCONNECTSECONDS", 2);
    const auto r = RunProgram({"/silent"});
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
    const std::u16string log = RunLogText();
    EXPECT_EQ(Occurrences(log, u"longer than its time-out of 2 s"), 1) << txt::ToUtf8(log);
    EXPECT_TRUE(txt::Contains(log, UiText(1575))) << txt::ToUtf8(log);
    EXPECT_EQ(TargetCount(target_), 0);
    EXPECT_EQ(ImapCount(box_), 1);
}

// Ordinary schemas of a target: a JSON check and generated column, an outbox trigger with
// json_object, FTS5, FTS4 and R*Tree tables kept in step by triggers. The run writes both
// rows, and the tables the triggers keep have them.
TEST_F(SchemaGuardStart, OrdinaryTargetSchemasWriteTheirRows) {
    box_ = NewMailbox();
    Drop(box_, 7101);
    Drop(box_, 7102);
    target_ = SqliteTarget("target.db");
    fixtures::MakeSqliteFile(
        dir_->File("target.db"),
        "ALTER TABLE orders ADD COLUMN meta TEXT DEFAULT '{\"source\": \"mail\"}' "
        "CHECK (json_valid(meta));"
        "ALTER TABLE orders ADD COLUMN source TEXT GENERATED ALWAYS AS "
        "(json_extract(meta, '$.source'));"
        "CREATE TABLE outbox (id INTEGER PRIMARY KEY, body TEXT);"
        "CREATE TRIGGER to_outbox AFTER INSERT ON orders BEGIN INSERT INTO outbox (body) VALUES "
        "(json_object('order', new.order_no, 'source', new.source)); END;"
        "CREATE VIRTUAL TABLE search5 USING fts5 (order_no);"
        "CREATE TRIGGER to_fts5 AFTER INSERT ON orders BEGIN INSERT INTO search5 (order_no) "
        "VALUES (new.order_no); END;"
        "CREATE VIRTUAL TABLE search4 USING fts4 (order_no);"
        "CREATE TRIGGER to_fts4 AFTER INSERT ON orders BEGIN INSERT INTO search4 (order_no) "
        "VALUES (new.order_no); END;"
        "CREATE VIRTUAL TABLE places USING rtree (id, min_x, max_x);"
        "CREATE TRIGGER to_rtree AFTER INSERT ON orders BEGIN INSERT INTO places (min_x, max_x) "
        "VALUES (1, 2); END;");
    auto spec = Orders(AddAccount(box_, runsetup::kImapTls), target_);
    spec.oldMsg = 1;  // written mail is deleted
    AddConnection(spec);
    state_.configDatabase.Close();
    const auto r = RunProgram({"/silent"});
    EXPECT_EQ(r.exitCode, 0) << r.output << txt::ToUtf8(RunLogText());
    EXPECT_EQ(TargetCount(target_), 2);
    EXPECT_EQ(TargetCount(target_, u"source = 'mail'"), 2);
    EXPECT_EQ(ImapCount(box_), 0);
    for (const char16_t* table : {u"outbox", u"search5", u"search4", u"places"}) {
        SCOPED_TRACE(txt::ToUtf8(table));
        odbc::Connection db;
        db.Connect(target_);
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT count(*) FROM " + std::u16string(table));
        ASSERT_TRUE(st.Fetch());
        EXPECT_EQ(st.GetInt(1), 2);
    }
}

}  // namespace
}  // namespace mailtest
