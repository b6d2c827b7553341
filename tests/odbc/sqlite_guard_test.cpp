// SQLite connections through the real SQLite ODBC driver: the driver's file functions and
// extension loading are out of reach of any part of a schema, every other function and
// virtual table stays, and a statement that never ends is ended.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/sqlite/driver_guard.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/sqlite_schema.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixtures::SqlLiteral;

class SqliteGuard : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::UsePrivateOdbcIni(); }

    // Runs each statement to its end; the first refusal ends the list. The refusal's text,
    // empty when every statement ran.
    static std::u16string RunAll(odbc::Connection& db, const std::vector<std::u16string>& sql) {
        try {
            for (const auto& text : sql) {
                odbc::Statement st(db);
                st.ExecDirect(text);
                while (st.ColumnCount() > 0 && st.Fetch()) {
                }
            }
        } catch (const odbc::Error& e) {
            return e.text().empty() ? u"refused" : e.text();
        }
        return {};
    }

    fixtures::TempDir folder;
};

// What another program's schema can make SQLite evaluate for a row, read or written: none
// of it reaches blob_export or blob_import, whatever the driver loads first.
TEST_F(SqliteGuard, NoPartOfASchemaReachesTheFileFunctions) {
    const std::string written = folder.File("autostart.desktop");
    const std::string exportCall =
        "blob_export(X'5B4465736B746F7020456E7472795D0A', " + SqlLiteral(written) + ")";
    const std::string importCall = "blob_import(" + SqlLiteral(folder.File("secret")) + ")";
    fixtures::WriteFileBytes(folder.File("secret"), "the secret");
    const std::u16string insert = u"INSERT INTO t(a) VALUES ('x')";
    struct Case {
        const char* name;
        std::string schema;
        std::vector<std::u16string> statements;
    } cases[] = {
        {"check", "CREATE TABLE t(a TEXT CHECK (coalesce(" + exportCall + ", 1)));", {insert}},
        {"virtual generated column",
         "CREATE TABLE t(a TEXT, g GENERATED ALWAYS AS (" + exportCall + "));",
         {insert, u"SELECT g FROM t"}},
        {"stored generated column",
         "CREATE TABLE t(a TEXT, g GENERATED ALWAYS AS (" + exportCall + ") STORED);",
         {insert}},
        {"expression index",
         "CREATE TABLE t(a TEXT); CREATE INDEX i ON t((" + exportCall + "));",
         {insert}},
        {"partial index",
         "CREATE TABLE t(a TEXT); CREATE INDEX i ON t(a) WHERE coalesce(" + exportCall + ", 1);",
         {insert}},
        {"column default", "CREATE TABLE t(a TEXT, d DEFAULT (" + exportCall + "));", {insert}},
        {"trigger",
         "CREATE TABLE t(a TEXT); CREATE TRIGGER w AFTER INSERT ON t BEGIN SELECT " + exportCall +
             "; END;",
         {insert}},
        {"view",
         "CREATE TABLE t(a TEXT); CREATE VIEW v AS SELECT " + exportCall + " AS x;",
         {u"SELECT * FROM v"}},
        {"file read into a stored column",
         "CREATE TABLE t(a TEXT, g GENERATED ALWAYS AS (" + importCall + ") STORED);",
         {insert}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("case" + std::to_string(++n) + ".db");
        fixtures::MakeSqliteFile(path, c.schema);
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(path));
        const std::u16string refusal = RunAll(db, c.statements);
        // "no such function: blob_export", "unknown function: blob_export()"
        EXPECT_NE(refusal.find(u"function: blob_"), std::u16string::npos) << txt::ToUtf8(refusal);
        EXPECT_FALSE(fs::exists(written));
        // Nothing of the file that blob_import would read reached a row.
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT count(*) FROM sqlite_schema WHERE name = 't'");
        ASSERT_TRUE(st.Fetch());
        if (st.GetInt(1) == 1) {
            EXPECT_EQ(RunAll(db, {u"SELECT a FROM t"}), u"");
        }
    }
}

// Every form of registration, in any letter case: the file functions are never added, any
// other function is.
TEST_F(SqliteGuard, FileFunctionsAreNeverRegistered) {
    using Register = int (*)(sqlite3*, const std::string&);
    static void (*const noop)(sqlite3_context*, int, sqlite3_value**) =
        [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); };
    static void (*const step)(sqlite3_context*, int, sqlite3_value**) = [](sqlite3_context*, int,
                                                                           sqlite3_value**) {};
    static void (*const final)(sqlite3_context*) = [](sqlite3_context* context) {
        sqlite3_result_null(context);
    };
    const struct {
        const char* form;
        Register add;
    } forms[] = {
        {"plain",
         [](sqlite3* db, const std::string& name) {
             return sqlite3_create_function(db, name.c_str(), 1, SQLITE_UTF8, nullptr, noop,
                                            nullptr, nullptr);
         }},
        {"v2",
         [](sqlite3* db, const std::string& name) {
             return sqlite3_create_function_v2(db, name.c_str(), 1, SQLITE_UTF8, nullptr, noop,
                                               nullptr, nullptr, nullptr);
         }},
        {"utf-16",
         [](sqlite3* db, const std::string& name) {
             const std::u16string name16 = txt::FromUtf8(name);
             return sqlite3_create_function16(db, name16.c_str(), 1, SQLITE_UTF16, nullptr, noop,
                                              nullptr, nullptr);
         }},
        {"window",
         [](sqlite3* db, const std::string& name) {
             return sqlite3_create_window_function(db, name.c_str(), 1, SQLITE_UTF8, nullptr, step,
                                                   final, final, step, nullptr);
         }},
    };
    const struct {
        const char* name;
        bool registered;
    } names[] = {
        {"blob_export", false}, {"BLOB_IMPORT", false}, {"Blob_Export", false},
        {"blob_exports", true}, {"blob_impor", true},   {"zv_probe", true},
    };
    for (const auto& f : forms) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(f.form) + " " + n.name);
            EXPECT_EQ(sqliteguard::IsFileFunctionName(n.name), !n.registered);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            EXPECT_EQ(f.add(db, n.name), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            const std::string sql =
                "SELECT count(*) FROM pragma_function_list WHERE name = lower(" +
                SqlLiteral(n.name) + ")";
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(st, 0) > 0, n.registered);
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
    }
}

// The connection itself: neither file function is there, extensions cannot be loaded by
// SQL or through the driver's LoadExt (the driver only says so on standard error), and the
// connection is usable.
TEST_F(SqliteGuard, ConnectionsLackFileFunctionsAndExtensionLoading) {
    const fs::path probe = folder.path() / "probe.so";
    fs::copy_file(ZV_LOAD_PROBE, probe);
    const std::u16string probeText = txt::FromUtf8(probe.string());
    odbc::Connection db;
    db.Connect(fixtures::SqliteConnectString(folder.File("t.db")) + u";LoadExt=" + probeText);
    EXPECT_FALSE(fs::exists(probe.string() + ".loaded"));
    {
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT count(*) FROM pragma_function_list WHERE name LIKE 'blob%'");
        ASSERT_TRUE(st.Fetch());
        EXPECT_EQ(st.GetInt(1), 0);
    }
    const std::u16string refusal = RunAll(db, {u"SELECT load_extension('" + probeText + u"')"});
    EXPECT_NE(refusal.find(u"not authorized"), std::u16string::npos) << txt::ToUtf8(refusal);
    EXPECT_FALSE(fs::exists(probe.string() + ".loaded"));
    EXPECT_EQ(RunAll(db, {u"CREATE TABLE t(a)", u"INSERT INTO t VALUES (json_array(1, 2))"}), u"");
}

class EndlessStatement : public SqliteGuard {
  protected:
    void SetUp() override {
        SqliteGuard::SetUp();
        db.Connect(fixtures::SqliteConnectString(folder.File("t.db")));
        ASSERT_EQ(RunAll(db, {u"CREATE TABLE t(a TEXT)", u"CREATE TABLE plain(a TEXT)",
                              u"CREATE VIEW forever AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL "
                              u"SELECT n + 1 FROM r) SELECT count(*) AS c FROM r",
                              u"CREATE TRIGGER spin AFTER INSERT ON t BEGIN "
                              u"SELECT c FROM forever; END"}),
                  u"");
    }

    // The SQLSTATE and native number of the statement's failure, empty when it ran.
    std::u16string StateOf(const std::u16string& sql) {
        try {
            odbc::Statement st(db);
            st.ExecDirect(sql);
            while (st.ColumnCount() > 0 && st.Fetch()) {
            }
        } catch (const odbc::Error& e) {
            return e.state() + u" " + txt::FromUtf8(std::to_string(e.native()));
        }
        return {};
    }
    static std::u16string Ended(int native) {
        return u"HY008 " + txt::FromUtf8(std::to_string(native));
    }

    odbc::Connection db;
};

// The driver ignores the statement time-out: the statement ends all the same, with its own
// error, and the connection goes on.
TEST_F(EndlessStatement, EndsAtItsTimeOut) {
    db.SetStatementTimeout(1);
    EXPECT_EQ(StateOf(u"INSERT INTO t VALUES ('x')"), Ended(odbc::kEndedAtTimeOut));
    EXPECT_EQ(StateOf(u"SELECT c FROM forever"), Ended(odbc::kEndedAtTimeOut));
    EXPECT_EQ(StateOf(u"INSERT INTO plain VALUES ('x')"), u"");
    EXPECT_EQ(RunAll(db, {u"SELECT count(*) FROM t"}), u"");
}

// A stop ends a statement that goes on after it, but a statement that ends by itself is
// done first.
TEST_F(EndlessStatement, EndsAtAStop) {
    std::atomic<bool> stop{true};
    const sqliteguard::StopScope scope(stop);
    EXPECT_EQ(StateOf(u"INSERT INTO t VALUES ('x')"), Ended(odbc::kEndedByStop));
    EXPECT_EQ(StateOf(u"INSERT INTO plain VALUES ('x')"), u"");
    EXPECT_EQ(StateOf(u"SELECT count(*) FROM plain"), u"");
}

}  // namespace
