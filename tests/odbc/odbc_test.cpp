/*
 * Exercises the odbc wrapper end to end through the SQLite ODBC driver, using a private driver
 * list. It covers driver lookup, connect failures with their error details, binding and reading
 * back each value kind, large values and the long-data cap, catalog calls, transactions and moving
 * a connection. Every test calls fixtures::UsePrivateOdbcIni before connecting, directly or
 * through the SqliteOdbc fixture, so driver names resolve against that list.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/odbc/statement.h"
#include "platform/odbc/transaction.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using odbc::Bytes;
using odbc::Null;
using odbc::Timestamp;
using odbc::Value;

// Gives each test a fresh temporary folder and an open connection to t.db inside it. folder is
// declared before db, so db is destroyed first and the connection closes before the folder object
// goes away.
class SqliteOdbc : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        db.Connect(fixtures::SqliteConnectString(folder.File("t.db")));
    }

    fixtures::TempDir folder;
    odbc::Connection db;
};

// Reads the single row of COUNT(*). A NULL count yields -1, and a missing row is reported by
// EXPECT_TRUE without stopping the test.
std::int64_t CountRows(odbc::Connection& db, std::u16string_view table) {
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(*) FROM " + std::u16string(table));
    EXPECT_TRUE(st.Fetch());
    return st.GetInt(1).value_or(-1);
}

// FindDriver returns the full listed name that matches: Unicode finds PostgreSQL Unicode. A
// pattern that matches nothing, or a name that differs only in letter case, gives an empty string.
TEST(OdbcDrivers, PrivateListNamesBothDrivers) {
    fixtures::UsePrivateOdbcIni();
    const auto drivers = odbc::InstalledDrivers();
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), u"SQLite3"), drivers.end());
    EXPECT_NE(std::find(drivers.begin(), drivers.end(), u"PostgreSQL Unicode"), drivers.end());
    EXPECT_EQ(odbc::FindDriver(u"SQLite3"), u"SQLite3");
    EXPECT_EQ(odbc::FindDriver(u"Unicode"), u"PostgreSQL Unicode");
    EXPECT_EQ(odbc::FindDriver(u"*.accdb"), u"");
    EXPECT_EQ(odbc::FindDriver(u"sqlite3"), u"") << "the search is case-sensitive";
}

// Each connect must throw odbc::Error carrying a SQLSTATE, part of the driver text and a location
// in connection.cpp, and must leave the connection closed. An unknown driver gives 01000, with its
// name in the text.
TEST(OdbcConnect, FailuresCarryStateAndDriverText) {
    fixtures::UsePrivateOdbcIni();
    fixtures::TempDir folder;
    struct Case {
        const char* name;
        std::u16string connect;
        std::u16string state;
        std::u16string textPart;
    } cases[] = {
        {"missing file with NoCreat",
         fixtures::SqliteConnectString(folder.File("missing.db")) + u";NoCreat=1", u"HY000",
         u"connect failed"},
        {"folder that does not exist", fixtures::SqliteConnectString(folder.File("no/x.db")),
         u"HY000", u"connect failed"},
        {"unknown driver", u"DRIVER={No Such Driver};Database=x", u"01000", u"No Such Driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        odbc::Connection db;
        try {
            db.Connect(c.connect);
            ADD_FAILURE() << "connected";
        } catch (const odbc::Error& e) {
            EXPECT_EQ(e.state(), c.state);
            EXPECT_NE(e.text().find(c.textPart), std::u16string::npos) << e.what();
            EXPECT_NE(e.where().find("connection.cpp:"), std::string::npos);
        }
        EXPECT_FALSE(db.IsOpen());
    }
    // NoCreat=1 must refuse the connect without leaving missing.db behind.
    struct stat sb {};
    EXPECT_NE(stat(folder.File("missing.db").c_str(), &sb), 0) << "NoCreat made a file";
}

TEST(OdbcConnect, NonAsciiPathReachesTheDriverIntact) {
    fixtures::UsePrivateOdbcIni();
    fixtures::TempDir folder;
    const std::string path = folder.File("Grüße € 😀.db");
    {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(path));
        db.Execute(u"CREATE TABLE t (a INTEGER)");
    }
    struct stat sb {};
    EXPECT_EQ(stat(path.c_str(), &sb), 0) << "file not created under its UTF-8 name";
    odbc::Connection again;
    again.Connect(fixtures::SqliteConnectString(path) + u";NoCreat=1");
    EXPECT_EQ(CountRows(again, u"t"), 0);
}

// A closed connection answers IdentifierQuote with an empty string rather than throwing, but a
// Statement cannot be built on it.
TEST_F(SqliteOdbc, QuoteCharacterAndName) {
    EXPECT_EQ(db.IdentifierQuote(), u"\"");
    EXPECT_EQ(db.DbmsName(), u"SQLite");
    odbc::Connection closed;
    EXPECT_EQ(closed.IdentifierQuote(), u"");
    EXPECT_THROW(odbc::Statement{closed}, odbc::Error);
}

// Only the SQLSTATE class HY is fixed. The driver's text must reach both text() and the narrow
// what().
TEST_F(SqliteOdbc, StatementErrorCarriesDriverText) {
    try {
        db.Execute(u"SELECT * FROM nosuchtable");
        FAIL() << "no error";
    } catch (const odbc::Error& e) {
        EXPECT_EQ(e.state().substr(0, 2), u"HY");
        EXPECT_NE(e.text().find(u"no such table: nosuchtable"), std::u16string::npos);
        EXPECT_NE(std::string(e.what()).find("no such table"), std::string::npos);
    }
}

// Every bindable kind goes in through a parameter and comes back through SQLGetData.
TEST_F(SqliteOdbc, BoundValuesRoundTrip) {
    db.Execute(
        u"CREATE TABLE v (k INTEGER, i INTEGER, d DOUBLE, t VARCHAR(255), ts DATETIME, "
        u"b BLOB)");
    struct Row {
        const char* name;
        Value i, d, t, ts, b;
    };
    Bytes allBytes(256);
    for (int n = 0; n < 256; ++n) {
        allBytes[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(n);
    }
    // The extremes row keeps empty text and empty bytes apart from NULL, which the NULLs row
    // covers. The non-ASCII row adds a surrogate pair, quotes, ';' and braces.
    const std::vector<Row> rows = {
        {"ordinary", std::int64_t{42}, 2.5, std::u16string(u"abc"),
         Timestamp{2024, 2, 29, 13, 4, 5, 0}, Bytes{1, 2, 3}},
        {"extremes", std::int64_t{INT64_MIN}, -1e300, std::u16string(u""),
         Timestamp{1970, 1, 1, 0, 0, 0, 0}, Bytes{}},
        {"non-ASCII", std::int64_t{-2147483648LL}, 0.0,
         std::u16string(u"Grüße € 😀 \u00a0 'quote' \"dq\" ;{}"),
         Timestamp{2099, 12, 31, 23, 59, 59, 0}, allBytes},
        {"NULLs", Null{}, Null{}, Null{}, Null{}, Null{}},
    };
    {
        odbc::Statement ins(db);
        ins.Prepare(u"INSERT INTO v VALUES (?,?,?,?,?,?)");
        // One prepared statement is rebound and executed for each row. Column k stores the row's
        // index, which the select uses as its key.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            ins.Bind(1, static_cast<std::int64_t>(k));
            ins.Bind(2, rows[k].i);
            ins.Bind(3, rows[k].d);
            ins.Bind(4, rows[k].t);
            ins.Bind(5, rows[k].ts);
            ins.Bind(6, rows[k].b);
            ins.Execute();
            EXPECT_EQ(ins.RowCount(), 1);
        }
    }
    odbc::Statement sel(db);
    sel.Prepare(u"SELECT i, d, t, ts, b FROM v WHERE k = ?");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.name);
        sel.Bind(1, static_cast<std::int64_t>(k));
        sel.Execute();
        ASSERT_TRUE(sel.Fetch());
        const auto i = sel.GetInt(1);
        const auto d = sel.GetDouble(2);
        const auto t = sel.GetText(3);
        const auto ts = sel.GetTimestamp(4);
        const auto b = sel.GetBytes(5);
        // Turning an absent optional into Null lets a single comparison check both the value and
        // whether it is NULL.
        EXPECT_EQ(i ? Value(*i) : Value(Null{}), r.i);
        EXPECT_EQ(d ? Value(*d) : Value(Null{}), r.d);
        EXPECT_EQ(t ? Value(*t) : Value(Null{}), r.t);
        EXPECT_EQ(ts ? Value(*ts) : Value(Null{}), r.ts);
        EXPECT_EQ(b ? Value(*b) : Value(Null{}), r.b);
        EXPECT_FALSE(sel.Fetch());
    }
}

TEST_F(SqliteOdbc, SixteenMebibyteBlobAndLongTextRoundTrip) {
    db.Execute(u"CREATE TABLE big (b BLOB, t TEXT)");
    // The blob is exactly kMaxLongData bytes. A linear congruential sequence fills it, each byte
    // taken from bits 16 to 23, so the content is varied yet repeatable.
    Bytes blob(odbc::kMaxLongData);
    std::uint32_t x = 12345;
    for (auto& byte : blob) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(x >> 16);
    }
    std::u16string text;
    // 300000 letters a to z. Since n starts at 0, "€😀" is added 300 times, so the text mixes BMP
    // characters with surrogate pairs.
    for (int n = 0; n < 300000; ++n) {
        text += static_cast<char16_t>(u'a' + n % 26);
        if (n % 1000 == 0) {
            text += u"€😀";
        }
    }
    odbc::Statement ins(db);
    ins.Bind(1, blob);
    ins.Bind(2, text);
    ins.ExecDirect(u"INSERT INTO big VALUES (?, ?)");
    odbc::Statement sel(db);
    // b is selected twice so that a second copy can be read as column 3 with a smaller cap.
    sel.ExecDirect(u"SELECT b, t, b FROM big");
    ASSERT_TRUE(sel.Fetch());
    const auto got = sel.GetBytes(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), blob.size());
    EXPECT_TRUE(*got == blob);
    EXPECT_EQ(sel.GetText(2), text);
    // One byte over the cap is refused rather than cut.
    try {
        // A kMaxLongData-byte value read with a cap one byte smaller must throw with 22001 rather
        // than come back shortened.
        sel.GetBytes(3, odbc::kMaxLongData - 1);
        FAIL() << "over-long value read";
    } catch (const odbc::Error& e) {
        EXPECT_EQ(e.state(), u"22001");
    }
}

TEST_F(SqliteOdbc, ExplicitParameterDeclaration) {
    db.Execute(u"CREATE TABLE p (a VARCHAR(10), n INTEGER)");
    odbc::Statement ins(db);
    // The third argument declares the SQL type, column size and decimal digits. The NULL declared
    // as INTEGER must read back as nullopt.
    ins.Bind(1, std::u16string(u"x"), {odbc::sqltype::kVarChar, 10, 0});
    ins.Bind(2, Null{}, {odbc::sqltype::kInteger, 0, 0});
    ins.ExecDirect(u"INSERT INTO p VALUES (?, ?)");
    odbc::Statement sel(db);
    sel.ExecDirect(u"SELECT a, n FROM p");
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(sel.GetText(1), u"x");
    EXPECT_EQ(sel.GetInt(2), std::nullopt);
}

TEST_F(SqliteOdbc, ColumnMetadataAndCatalog) {
    db.Execute(
        u"CREATE TABLE \"Bestellung ü\" (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        u"name VARCHAR(40) NOT NULL, price DOUBLE)");
    // The table name contains a blank and a non-ASCII letter, so it must be quoted and has to
    // survive the catalog calls unchanged.
    odbc::Statement sel(db);
    sel.ExecDirect(u"SELECT * FROM \"Bestellung ü\"");
    ASSERT_EQ(sel.ColumnCount(), 3);
    const auto name = sel.Describe(2);
    EXPECT_EQ(name.name, u"name");
    EXPECT_EQ(name.columnSize, 40u);
    EXPECT_TRUE(sel.IsAutoUnique(1));
    EXPECT_FALSE(sel.IsAutoUnique(2));

    odbc::Statement tables(db);
    // Only objects of type TABLE are listed; column 3 of the catalog result is TABLE_NAME.
    tables.Tables(std::nullopt, std::nullopt, std::nullopt, std::u16string(u"TABLE"));
    std::vector<std::u16string> names;
    while (tables.Fetch()) {
        names.push_back(tables.GetText(3).value_or(u""));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), u"Bestellung ü"), names.end());

    odbc::Statement cols(db);
    cols.Columns(std::nullopt, std::nullopt, std::u16string(u"Bestellung ü"), std::nullopt);
    std::vector<std::u16string> colNames;
    std::vector<std::int64_t> nullable;
    // In the ODBC Columns result, column 4 is COLUMN_NAME and column 11 is NULLABLE; -1 stands for
    // a NULL there.
    while (cols.Fetch()) {
        colNames.push_back(cols.GetText(4).value_or(u""));
        nullable.push_back(cols.GetInt(11).value_or(-1));  // NULLABLE
    }
    EXPECT_EQ(colNames, (std::vector<std::u16string>{u"id", u"name", u"price"}));
    ASSERT_EQ(nullable.size(), 3u);
    // name is NOT NULL, so it reports 0; price allows NULL, so it reports 1. The key column at
    // index 0 is not checked.
    EXPECT_EQ(nullable[1], 0);
    EXPECT_EQ(nullable[2], 1);
}

TEST_F(SqliteOdbc, TransactionRollsBackUnlessCommitted) {
    db.Execute(u"CREATE TABLE tx (a INTEGER)");
    {
        // Destroying the Transaction without Commit rolls the insert back.
        odbc::Transaction tx(db);
        db.Execute(u"INSERT INTO tx VALUES (1)");
    }
    EXPECT_EQ(CountRows(db, u"tx"), 0);
    {
        odbc::Transaction tx(db);
        db.Execute(u"INSERT INTO tx VALUES (2)");
        tx.Commit();
    }
    EXPECT_EQ(CountRows(db, u"tx"), 1);
    // Auto-commit is back: a second connection sees a plain insert at once.
    db.Execute(u"INSERT INTO tx VALUES (3)");
    // A separate connection sees rows 2 and 3, so the insert made after the transaction ended was
    // committed at once.
    odbc::Connection other;
    other.Connect(fixtures::SqliteConnectString(folder.File("t.db")));
    EXPECT_EQ(CountRows(other, u"tx"), 2);
}

TEST_F(SqliteOdbc, MovedConnectionKeepsWorking) {
    // The move leaves db closed, and the fixture later destroys that moved-from object in the
    // usual way.
    odbc::Connection moved = std::move(db);
    EXPECT_FALSE(db.IsOpen());
    ASSERT_TRUE(moved.IsOpen());
    moved.Execute(u"CREATE TABLE m (a INTEGER)");
    EXPECT_EQ(CountRows(moved, u"m"), 0);
}

}  // namespace
