/*
 * Checks odbc::IsHarmlessConnectString against a fixed list of drivers and data sources, and
 * checks odbc::FamilyOfDriverFile on its own. Each table case pairs one connect string with the
 * verdict it should get. Together the cases require exactly one DRIVER or DSN, naming a listed
 * driver or source, matched only up to ASCII letter case. They refuse driver-manager keywords,
 * stray braces, blanks and repeated keywords. Every other keyword must be on the list for the
 * driver's family, and a data source takes its family from its driver, whether that driver is
 * given by name or by library file.
 */
#include "platform/odbc/harmless_connect_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace {

// Driver names with their library files. The family comes from the file, so the cases treat
// SQLite3 as SQLite and PostgreSQL Unicode as PostgreSQL. Other Driver belongs to neither, which
// leaves it only UID and PWD, as the misc cases show.
const std::vector<odbc::DriverEntry> kDrivers = {
    {u"SQLite3", u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"},
    {u"PostgreSQL Unicode", u"psqlodbcw.so"},
    {u"Other Driver", u"/opt/other/libother.so"},
};
// Data sources by name, each with the driver it uses. byfile gives a library file instead of a
// driver name, and that file name alone makes it PostgreSQL, so SSLmode passes. Lieferungen names
// its driver in lower case, which still resolves to SQLite3, so Timeout is accepted.
const std::vector<odbc::DataSource> kSources = {
    {u"orders", u"SQLite3", false},
    {u"shop", u"PostgreSQL Unicode", true},
    {u"byfile", u"/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so", false},
    {u"misc", u"Other Driver", false},
    {u"Lieferungen", u"sqlite3", false},
};

// Both prefixes end in ';', so any case that appends text starts a new keyword pair, and the
// trailing-';' case shows that an empty last segment is accepted.
constexpr char16_t kPg[] = u"DRIVER={PostgreSQL Unicode};Server=db;Database=shop;";
constexpr char16_t kLite[] = u"DRIVER={SQLite3};Database=/home/max/orders.db;";

// name labels a failed expectation; harmless is the verdict expected for connectString.
struct Case {
    const char* name;
    std::u16string connectString;
    bool harmless;
};

TEST(HarmlessConnectString, TableOfCases) {
    const std::u16string pg = kPg;
    const std::u16string lite = kLite;
    // A keyword given twice is refused even when only its letter case differs. A PostgreSQL
    // keyword and its alias also count as a repeat. Braces are accepted only where the driver
    // reads them the same way the driver manager does, such as a PostgreSQL password, but never on
    // SQLite or for a driver of the Other family.
    const Case cases[] = {
        // As the program's own dialogs write them.
        {"sqlite file", u"DRIVER={SQLite3};Database=/home/max/t.db;NoCreat=1", true},
        {"sqlite file, umlaut", u"DRIVER={SQLite3};Database=/home/max/Bestellungen ä.db", true},
        {"data source", u"DSN=orders;UID=max;PWD=x", true},
        {"data source, braced password", u"DSN=shop;UID=max;PWD={a;b=c}", true},
        {"postgres",
         u"DRIVER={PostgreSQL Unicode};Server=db;Port=5432;Database=shop;UID=max;"
         u"PWD=pw",
         true},
        {"postgres options", pg + u"SSLmode=require;KeepaliveTime=60;D2=10;BoolsAsChar=0", true},
        {"postgres long password", pg + u"Password={p;w=1 }", true},
        {"postgres, trailing ;", pg, true},
        {"sqlite options", lite + u"Timeout=5000;SyncPragma=off;JournalMode=WAL;FKSupport=1", true},
        {"driver without braces", u"DRIVER=SQLite3;Database=/x.db", true},
        {"dsn by library file", u"DSN=byfile;Server=db;SSLmode=verify-full", true},
        {"other driver, login only", u"DSN=misc;UID=max;PWD=pw", true},
        // Names as the driver manager finds them: ASCII letter case aside, nothing trimmed.
        {"driver in lower case", u"DRIVER={sqlite3};Database=/x.db;NoCreat=1", true},
        {"driver in upper case, unbraced", u"DRIVER=SQLITE3;Database=/x.db", true},
        {"postgres in other case", u"DRIVER={postgresql UNICODE};Server=db;SSLmode=require", true},
        {"dsn in other case", u"DSN=ORDERS;UID=max;PWD=x", true},
        {"dsn of a driver in other case", u"DSN=lieferungen;Timeout=5000", true},
        {"driver with a blank", u"DRIVER={ SQLite3};Database=/x.db", false},
        {"driver with a trailing blank", u"DRIVER={SQLite3 };Database=/x.db", false},
        {"dsn with a blank", u"DSN= orders;UID=max", false},
        {"driver, non-ascii case", u"DRIVER={SQLİte3};Database=/x.db", false},
        {"lower-case driver, sqlite keyword left out", u"DRIVER={sqlite3};LoadExt=/tmp/x.so",
         false},

        // The driver manager's own keywords.
        {"driver library path", u"DRIVER={/tmp/evil.so};Database=/x", false},
        {"unknown driver", u"DRIVER={Unknown};Database=/x", false},
        {"unknown data source", u"DSN=elsewhere", false},
        {"neither driver nor dsn", u"Database=/x", false},
        {"empty", u"", false},
        {"driver twice", u"DRIVER={SQLite3};DRIVER={/tmp/x.so}", false},
        {"dsn and driver", u"DSN=orders;DRIVER={SQLite3}", false},
        {"braced dsn", u"DSN={orders};UID=max", false},
        {"filedsn", lite + u"FILEDSN=/tmp/x.dsn", false},
        {"savefile", lite + u"SAVEFILE=/tmp/x.dsn", false},
        {"filedsn, non-ascii", lite + u"FILEDSN=/tmp/ü.dsn", false},
        {"environment", lite + u"DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={LD_PRELOAD=/tmp/x.so}",
         false},
        {"connection attribute", pg + u"DMConnAttr=SQL_ATTR_TRACE=1", false},
        {"statement attribute", pg + u"DMStmtAttr=SQL_ATTR_QUERY_TIMEOUT=0", false},

        // Read otherwise by the driver manager or the driver.
        {"text after a brace", u"DRIVER={SQLite3};Database=/x.db;Foo={a}DRIVER=/tmp/x.so", false},
        {"text after a known brace", u"DRIVER={SQLite3}DRIVER=/tmp/x.so", false},
        {"blank after a brace", pg + u"PWD={pw} ;UID=max", false},
        {"brace never closed", pg + u"PWD={pw;UID=max", false},
        {"doubled closing brace", pg + u"PWD={a}}b}", false},
        // psqlODBC reads a braced value at the end up to the end, the driver manager to its
        // first "}": the two read the rest apart.
        {"lone closing brace at the end", pg + u"Pwd={Secret}Pass99}", false},
        {"lone closing brace hiding a keyword", pg + u"PWD={x}DSN=shop}", false},
        {"brace inside a value", lite + u"Foo=a{b", false},
        {"opening brace inside braces", pg + u"PWD={a{b}", false},
        {"sqlite reads no braces", lite + u"Foo={;LoadExt=/tmp/x.so;}", false},
        {"sqlite trace in braces", lite + u"Foo={;Tracefile=/tmp/t;}", false},
        {"sqlite braced known keyword", u"DRIVER={SQLite3};Database={/x.db}", false},
        {"driver name with ;", u"DRIVER={SQLite3;LoadExt=/tmp/x.so};Database=/x.db", false},
        {"keyword without value", lite + u"flag;LoadExt=/tmp/x.so", false},
        {"leading blank", lite + u" LoadExt=/tmp/x.so", false},
        {"blank in keyword", pg + u"Keepalive Time=5", false},
        {"line break", lite + u"\nNoCreat=1", false},
        {"nul", lite + std::u16string(1, u'\0') + u"NoCreat=1", false},
        {"empty keyword", lite + u"=x", false},
        {"keyword twice", lite + u"Database=/y.db", false},
        {"keyword twice, letter case", pg + u"database=other", false},
        {"postgres alias twice", pg + u"SSLmode=disable;CA=r", false},
        {"postgres braced user", pg + u"UID={max}", false},

        // Keywords not on the driver's list.
        {"sqlite extension", lite + u"LoadExt=/tmp/evil.so", false},
        {"sqlite extension, letter case", lite + u"loadext=/tmp/evil.so", false},
        {"sqlite trace", lite + u"Tracefile=/tmp/t", false},
        {"sqlite pragma value", lite + u"SyncPragma=OFF(1)", false},
        {"sqlite journal value", lite + u"JournalMode=x", false},
        {"sqlite timeout value", lite + u"Timeout=1e9", false},
        {"postgres keyword on sqlite", lite + u"SSLmode=require", false},
        {"postgres connsettings", pg + u"ConnSettings={DROP TABLE t}", false},
        {"postgres A6", pg + u"a6=x", false},
        {"postgres pqopt", pg + u"pqopt={service=x}", false},
        {"postgres D5", pg + u"D5={service=x}", false},
        {"postgres debug", pg + u"Debug=1", false},
        {"postgres commlog", pg + u"B3=1", false},
        {"postgres packed flags", pg + u"CX=1cC00", false},
        {"postgres extra options", pg + u"AB=40", false},
        {"postgres log folder", pg + u"Logdir=/tmp", false},
        {"other driver option", u"DSN=misc;Option=3", false},
        {"other driver braced password", u"DSN=misc;PWD={a;b}", false},
    };
    // EXPECT_EQ does not stop the loop, so every case is checked even after one fails, and each
    // message carries the case name and the string as UTF-8.
    for (const Case& c : cases) {
        EXPECT_EQ(odbc::IsHarmlessConnectString(c.connectString, kDrivers, kSources), c.harmless)
            << c.name << ": " << txt::ToUtf8(c.connectString);
    }
}

TEST(HarmlessConnectString, DriverFamilyByLibraryFile) {
    using odbc::DriverFamily;
    EXPECT_EQ(odbc::FamilyOfDriverFile(u"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"),
              DriverFamily::Sqlite);
    EXPECT_EQ(odbc::FamilyOfDriverFile(u"libsqliteodbc.so"), DriverFamily::Sqlite);
    EXPECT_EQ(odbc::FamilyOfDriverFile(u"psqlodbca.so"), DriverFamily::Postgres);
    EXPECT_EQ(odbc::FamilyOfDriverFile(u"/opt/psqlodbc/evil/libother.so"), DriverFamily::Other);
    EXPECT_EQ(odbc::FamilyOfDriverFile(u""), DriverFamily::Other);
}

}  // namespace
