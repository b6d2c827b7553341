/*
 * Checks the parts that bring stored field definitions in line with a live target table: the
 * sample SELECT picked from the connect string, identifier quoting, the declared-type parser, the
 * table catalogue and BuildSyncedFields itself. BuildSyncedFields takes stored tag text, a connect
 * string and a table name. It returns new tag text whose columns follow the table and whose user
 * settings follow the stored field of the same name. The FieldSync tests run once per driver in
 * the instantiation below, each on a table from the TargetTest fixture.
 */
#include "extract/field_sync.h"

#include <gtest/gtest.h>

#include "core/texts/tag_text.h"
#include "extract/declared_types.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/sql_identifier.h"
#include "extract/table_catalogue.h"
#include "platform/odbc/error.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"
#include "tests/extract/target_support.h"

namespace extract_test {
namespace {

TEST(SampleSelect, DialectByConnectString) {
    // Case and leading spaces do not matter: "{mysql odbc" below picks the same LIMIT form as the
    // MySQL driver. SQLite3 and Excel get TOP 10.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"DRIVER={MySQL ODBC 8.0 Unicode Driver};SERVER=x", "SELECT * FROM [orders] LIMIT 2"},
        {u"Driver={SQL Server};Server=x", "SELECT TOP 2 * FROM [orders]"},
        {u"  DRIVER={Microsoft Access Driver (*.mdb)};DBQ=x", "SELECT TOP 2 * FROM [orders]"},
        {u"DRIVER={Microsoft Excel Driver (*.xls)};DBQ=x", "SELECT TOP 10 * FROM [orders]"},
        {u"{plovex_select", "SELECT * FROM [orders] FETCH FIRST 2 ROWS ONLY"},
        {u"{PLOVEX_COMP", "SELECT * FROM [orders]"},
        {u"DRIVER={SQLite3};Database=x", "SELECT TOP 10 * FROM [orders]"},
    };
    for (const auto& [cs, query] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(U8(SampleSelect(u"orders", cs)), query);
    }
    // SampleQuery quotes the name with the given quote sign, doubling any copy of it inside the
    // name.
    EXPECT_EQ(U8(*SampleQuery(u"or\"ders", u"{mysql odbc", u"\"")),
              "SELECT * FROM \"or\"\"ders\" LIMIT 2");
    EXPECT_EQ(U8(*SampleQuery(u"orders", u"{mysql odbc", u"`")), "SELECT * FROM `orders` LIMIT 2");
}

// With a blank or empty quote the name goes out unquoted, and only a plain identifier is accepted:
// no spaces, punctuation or leading digit, and not empty. An empty name is refused even when a
// quote is given.
TEST(QuoteIdentifier, QuotesDoubledAndPlainNamesWithoutQuote) {
    EXPECT_EQ(U8(*QuoteIdentifier(u"a\"b", u"\"")), "\"a\"\"b\"");
    EXPECT_EQ(U8(*QuoteIdentifier(u"x`y", u"`")), "`x``y`");
    EXPECT_EQ(U8(*QuoteIdentifier(u"Order_2", u" ")), "Order_2");
    EXPECT_EQ(U8(*QuoteIdentifier(u"Order_2", u"")), "Order_2");
    for (const std::u16string_view bad : {u"a b", u"t; DROP TABLE x", u"2abc", u"", u"a-b"}) {
        SCOPED_TRACE(U8(std::u16string(bad)));
        EXPECT_FALSE(QuoteIdentifier(bad, u" ").has_value());
    }
    EXPECT_FALSE(QuoteIdentifier(u"", u"\"").has_value());
}

using FieldSync = TargetTest;

TEST_P(FieldSync, NewColumnsArriveAndSettingsStay) {
    LogCapture log;
    const std::u16string t = Table();
    // The stored list below is in another order and includes a column the table lacks; the result
    // follows the table: id, name, Order Date, added.
    Exec(u"CREATE TABLE " + Q(t) + u" (id " + Types().autoKey +
         u", name VARCHAR(50), \"Order Date\" " + Types().date + u", added VARCHAR(10))");
    DBFieldsContext stored;
    FieldDefinition name = TextField(u"name", u"Name:", u"[SPACE]", srcmode::kLabelTextUpper);
    name.defaultValue = u"nobody";
    name.jumpText = u"Billing";
    FieldDefinition date = TextField(u"Order Date", u"Date:");
    FieldDefinition gone = TextField(u"gone", u"Gone:");
    FieldDefinition id = TextField(u"id", u"Id:");
    id.autoIncrement = 1;  // a stored auto-increment field is not merged
    stored.AppendField(gone);
    stored.AppendField(date);
    stored.AppendField(name);
    stored.AppendField(id);

    const auto text = BuildSyncedFields(WriteFieldDefinitions(stored), ConnectString(), t);
    ASSERT_TRUE(text.has_value());
    DBFieldsContext fresh;
    ReadFieldDefinitions(fresh, *text);
    ASSERT_EQ(fresh.FieldCount(), 4U);
    EXPECT_EQ(U8(fresh.TNAME[0]), "id");
    EXPECT_EQ(fresh.TAUTO[0], 1);
    // The tag is read directly because ReadFieldDefinitions would put the default in place of an
    // empty end text.
    EXPECT_EQ(U8(ReadTag(*text, u"SEND0")), "");  // auto-increment: no end text stored
    EXPECT_EQ(U8(fresh.SNAME[0]), "");
    // The column's own type, the user's settings.
    FieldDefinition expected = name;
    expected.nullable = fresh.TNULL[1];
    expected.sqlType = fresh.TSQLT[1];
    expected.precision = 50;
    EXPECT_EQ(fresh.Field(1), expected);
    EXPECT_EQ(U8(fresh.TNAME[2]), "Order Date");
    EXPECT_EQ(U8(fresh.SNAME[2]), "Date:");
    // 91 is the code the declared-type test below gives DATE.
    EXPECT_EQ(fresh.TSQLT[2], 91);
    EXPECT_EQ(U8(fresh.TNAME[3]), "added");
    // A column with no stored field gets TextField's settings: mode kLabelText, no label and the
    // default end text.
    EXPECT_EQ(fresh.SMODE[3], srcmode::kLabelText);
    EXPECT_EQ(U8(fresh.SNAME[3]), "");
    EXPECT_EQ(U8(fresh.SEND[3]), "[ENDOFLINE]");
    EXPECT_TRUE(log.Lines().empty());
}

// The SQLite driver describes DECIMAL(p,s) as VARCHAR; the declared type decides.
TEST_P(FieldSync, DecimalColumnsAreNumbersWhateverTheDriverDescribes) {
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (amount DECIMAL(12,2), note VARCHAR(10))");
    DBFieldsContext stored;
    stored.AppendField(TextField(u"amount", u"Total:"));
    const auto text = BuildSyncedFields(WriteFieldDefinitions(stored), ConnectString(), t);
    ASSERT_TRUE(text.has_value());
    DBFieldsContext fresh;
    ReadFieldDefinitions(fresh, *text);
    ASSERT_EQ(fresh.FieldCount(), 2U);
    // 2 and 3 are the codes the declared-type test gives NUMERIC and DECIMAL.
    EXPECT_TRUE(fresh.TSQLT[0] == 2 || fresh.TSQLT[0] == 3) << fresh.TSQLT[0];
    EXPECT_EQ(fresh.TPREC[0], 12U);
    EXPECT_EQ(fresh.TSCAL[0], 2);
    EXPECT_EQ(U8(fresh.SNAME[0]), "Total:");
    EXPECT_TRUE(IsTextSqlType(fresh.TSQLT[1])) << fresh.TSQLT[1];
}

TEST(DeclaredTypes, NamesOfNonTextTypes) {
    const struct {
        const char16_t* name;
        std::int32_t sqlType;  // 0: none
        std::uint32_t precision;
        std::int32_t scale;
    } cases[] = {
        {u"DECIMAL(12,2)", 3, 12, 2},
        {u"numeric ( 8 , 3 )", 2, 8, 3},
        {u"DECIMAL", 3, 0, 0},
        {u"INTEGER", 4, 0, 0},
        {u"DATE", 91, 0, 0},
        {u"TIMESTAMP", 93, 0, 0},
        {u"BOOLEAN", -7, 0, 0},
        {u"VARCHAR(50)", 0, 0, 0},
        {u"TEXT", 0, 0, 0},
        {u"MONEYBAGS", 0, 0, 0},
        {u"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.name));
        const auto declared = NonTextDeclaredType(c.name);
        ASSERT_EQ(declared.has_value(), c.sqlType != 0);
        if (declared) {
            EXPECT_EQ(declared->sqlType, c.sqlType);
            EXPECT_EQ(declared->precision.value_or(0), c.precision);
            EXPECT_EQ(declared->scale.value_or(0), c.scale);
        }
    }
}

TEST_P(FieldSync, NothingWithoutTableTargetOrStoredFields) {
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (a VARCHAR(5))");
    DBFieldsContext one;
    one.AppendField(TextField(u"a", u"A:"));
    const std::u16string stored = WriteFieldDefinitions(one);
    // Only this call, with stored text, a working connection and an existing table, gives a
    // result; empty stored text, a missing table, a failing or empty connect string and an empty
    // table name each give none.
    EXPECT_TRUE(BuildSyncedFields(stored, ConnectString(), t).has_value());
    EXPECT_FALSE(BuildSyncedFields(u"", ConnectString(), t).has_value());
    EXPECT_FALSE(BuildSyncedFields(stored, ConnectString(), t + u"_missing").has_value());
    EXPECT_FALSE(BuildSyncedFields(stored, BrokenConnectString(), t).has_value());
    EXPECT_FALSE(BuildSyncedFields(stored, u"", t).has_value());
    EXPECT_FALSE(BuildSyncedFields(stored, ConnectString(), u"").has_value());
}

TEST_P(FieldSync, CatalogueListsTablesAndViews) {
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (a VARCHAR(5))");
    const std::u16string v = t + u"_view";
    Exec(u"DROP VIEW IF EXISTS " + Q(v));
    Exec(u"CREATE VIEW " + Q(v) + u" AS SELECT a FROM " + Q(t));
    odbc::Connection c;
    c.Connect(ConnectString());
    const auto list = [&c](const std::u16string& types, const std::u16string& name) {
        CTables tables(c);
        tables.typeFilter = types;
        tables.nameFilter = name;
        EXPECT_TRUE(tables.Open());
        std::vector<std::string> rows;
        for (; !tables.IsEOF(); tables.MoveNext()) {
            rows.push_back(U8(tables.tableName + u":" + tables.tableType));
        }
        return rows;
    };
    const std::u16string pattern = t + u"%";
    // The type filter is a list of quoted names, and an empty one lists every type; the name
    // filter is a pattern with %.
    EXPECT_EQ(list(u"'VIEW', 'TABLE', 'ALIAS', 'SYNONYM'", pattern),
              (std::vector<std::string>{U8(t) + ":TABLE", U8(v) + ":VIEW"}));
    EXPECT_EQ(list(u"", pattern), (std::vector<std::string>{U8(t) + ":TABLE", U8(v) + ":VIEW"}));
    EXPECT_EQ(list(u"'VIEW'", pattern), (std::vector<std::string>{U8(v) + ":VIEW"}));
    EXPECT_TRUE(list(u"'VIEW', 'TABLE'", u"zv_no_such_table").empty());
    Exec(u"DROP VIEW " + Q(v));

    // A catalogue on an unconnected connection fails to open and is at its end at once, so a loop
    // over it reads no rows.
    odbc::Connection closed;
    CTables none(closed);
    EXPECT_FALSE(none.Open());
    EXPECT_TRUE(none.IsEOF());
}

// Every TEST_P above runs against SQLite and PostgreSQL, with DriverName naming the runs.
INSTANTIATE_TEST_SUITE_P(Drivers, FieldSync, ::testing::Values(Driver::Sqlite, Driver::Postgres),
                         DriverName);

TEST(TableCatalogue, TypeFilterWithoutQuotes) {
    // Quotes are removed, items are trimmed and joined with bare commas; separators and blanks
    // alone give an empty text.
    EXPECT_EQ(U8(NormalizeTableTypes(u"'VIEW', 'TABLE', 'ALIAS', 'SYNONYM', 'SYSTEM TABLE'")),
              "VIEW,TABLE,ALIAS,SYNONYM,SYSTEM TABLE");
    EXPECT_EQ(U8(NormalizeTableTypes(u"TABLE")), "TABLE");
    EXPECT_EQ(U8(NormalizeTableTypes(u" , ")), "");
}

}  // namespace
}  // namespace extract_test
