/*
 * Prepares the target of each driver-parameterized test: the shared PostgreSQL server's connect
 * string, or a new SQLite file in a temporary folder, plus that dialect's column types. Table
 * hands out a table name per test and records it, and TearDown drops each recorded table again.
 * Exec and RowCount each open a connection of their own from connectString_, apart from the
 * connections the code under test opens.
 */
#include "tests/extract/target_support.h"

#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/postgres_fixture.h"

namespace extract_test {

void TargetTest::SetUp() {
    fixtures::UsePrivateOdbcIni();
    if (IsPostgres()) {
        connectString_ = fixtures::PostgresServer::Shared().ConnectString();
    } else {
        // dir_ keeps the folder, and with it the SQLite file, for the fixture's whole life.
        dir_ = std::make_unique<fixtures::TempDir>("zvtarget");
        connectString_ = fixtures::SqliteConnectString((dir_->path() / "target.db").string());
    }
}

void TargetTest::TearDown() {
    for (const auto& t : tables_) {
        try {
            // A failing drop is ignored, so the remaining tables are still dropped.
            Exec(u"DROP TABLE IF EXISTS " + Q(t));
        } catch (const odbc::Error&) {
        }
    }
}

const Dialect& TargetTest::Types() const {
    static const Dialect sqlite{u"INTEGER PRIMARY KEY AUTOINCREMENT",
                                u"INTEGER",
                                u"NUMERIC(10,2)",
                                u"DATE",
                                u"TIMESTAMP",
                                u"BLOB",
                                u"TEXT",
                                u"BIT"};
    static const Dialect postgres{u"SERIAL PRIMARY KEY", u"INTEGER", u"NUMERIC(10,2)", u"DATE",
                                  u"TIMESTAMP",          u"BYTEA",   u"TEXT",          u"BOOLEAN"};
    return IsPostgres() ? postgres : sqlite;
}

std::u16string TargetTest::BrokenConnectString() const {
    if (IsPostgres()) {
        // A database that does not exist, plus a braced password holding a ';'.
        return connectString_ + u";Database=no_such_db;PWD={top;secret}";
    }
    return u"DRIVER={SQLite3};Database=/nonexistent-zv/dir/x.db;Password=topsecret";
}

void TargetTest::Exec(const std::u16string& sql) {
    odbc::Connection c;
    c.Connect(connectString_);
    c.Execute(sql);
}

std::u16string TargetTest::Table(const std::u16string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zv_") + info->name();
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    // Example: test OneMessageGivesOneTypedRow/SQLite becomes
    // zv_onemessagegivesonetypedrow_sqlite, so each driver gets its own table name.
    const std::u16string table = txt::ToLower(txt::FromUtf8(name)) + suffix;
    // Any table of that name is dropped first, so a left-over one cannot make the test's CREATE
    // fail.
    Exec(u"DROP TABLE IF EXISTS " + Q(table));
    tables_.push_back(table);
    return table;
}

std::u16string TargetTest::Q(const std::u16string& name) {
    // Example: a"b becomes "a""b".
    return u"\"" + txt::Replaced(name, u"\"", u"\"\"") + u"\"";
}

std::int64_t TargetTest::RowCount(const std::u16string& table) {
    odbc::Connection c;
    c.Connect(connectString_);
    odbc::Statement s(c);
    s.ExecDirect(u"SELECT COUNT(*) FROM " + Q(table));
    s.Fetch();
    return s.GetInt(1).value_or(-1);
}

std::string DriverName(const ::testing::TestParamInfo<Driver>& info) {
    return info.param == Driver::Postgres ? "PostgreSQL" : "SQLite";
}

}  // namespace extract_test
