/*
 * Runs the row writer against each driver. Each test creates a table through TargetTest, loads its
 * columns as the field sync would, sets mode, label, end text and default per column, extracts
 * values from a message text and calls InsertRow. It then reads the row back over a separate
 * connection. The checks cover typed conversion of numbers, dates, times and booleans, which
 * columns are left out of the INSERT, attachment bytes and files, quoting of odd names, and the
 * log lines written when opening, inserting or saving an attachment fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "extract/field_sync.h"
#include "extract/target_database.h"
#include "extract/value_extraction.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"
#include "tests/extract/target_support.h"

namespace extract_test {
namespace {

namespace fs = std::filesystem;

// Fields read from the table as the sync reads them.
void LoadColumns(DBFieldsContext& ctx, const std::u16string& connectString,
                 const std::u16string& table) {
    odbc::Connection c;
    c.Connect(connectString);
    // Column names and types come through the sync's sample query; ASSERT only leaves this helper,
    // so a test goes on with whatever fields were appended.
    auto st = OpenSampleQuery(c, table, connectString);
    ASSERT_TRUE(st.has_value());
    ASSERT_TRUE(AppendResultColumns(ctx, *st));
}

// A name not found is reported as a failure and answers 0, so Set then changes the first column.
std::size_t FieldIndex(const DBFieldsContext& ctx, std::u16string_view name) {
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        if (ctx.TNAME[i] == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no column " << U8(std::u16string(name));
    return 0;
}

// Sets mode, label, end text and default of one column, found by its exact name; each of these
// arrays is indexed like TNAME.
void Set(DBFieldsContext& ctx, std::u16string_view name, std::int32_t mode,
         std::u16string label = u"", std::u16string endText = u"[ENDOFLINE]",
         std::u16string defaultValue = u"") {
    const std::size_t i = FieldIndex(ctx, name);
    ctx.SMODE[i] = mode;
    ctx.SNAME[i] = std::move(label);
    ctx.SEND[i] = std::move(endText);
    ctx.SDEFA[i] = std::move(defaultValue);
}

// The constructor fetches the first row and expects it to exist; statement_ is declared after
// connection_, so it is destroyed first.
class Row {
  public:
    Row(const std::u16string& connectString, const std::u16string& sql) {
        connection_.Connect(connectString);
        statement_ = std::make_unique<odbc::Statement>(connection_);
        statement_->ExecDirect(sql);
        EXPECT_TRUE(statement_->Fetch());
    }
    odbc::Statement& operator*() { return *statement_; }
    odbc::Statement* operator->() { return statement_.get(); }

  private:
    odbc::Connection connection_;
    std::unique_ptr<odbc::Statement> statement_;
};

// <NULL> tells a NULL apart from an empty text in failure messages.
std::string Str(const std::optional<std::u16string>& v) {
    return v ? U8(*v) : "<NULL>";
}

std::string Bytes(const std::optional<odbc::Bytes>& v) {
    return v ? std::string(v->begin(), v->end()) : "<NULL>";
}

using TargetWriter = TargetTest;

TEST_P(TargetWriter, OneMessageGivesOneTypedRow) {
    LogCapture log;
    fixtures::TempDir attachments("zvatt");
    const std::u16string t = Table();
    const Dialect& d = Types();
    Exec(u"CREATE TABLE " + Q(t) + u" (id " + d.autoKey +
         u", name VARCHAR(255) NOT NULL, city VARCHAR(255), note VARCHAR(255) NOT NULL DEFAULT "
         u"'dflt', qty " +
         d.integer + u", price " + d.numeric + u", dt " + d.date + u", ts " + d.timestamp +
         u", ts2 " + d.timestamp + u", paid " + d.boolean + u", notes " + d.longText + u", body " +
         d.longText + u", mime " + d.blob + u", att1 " + d.blob + u", att2 " + d.blob +
         u", att2name VARCHAR(255), att1size " + d.integer +
         u", att1type VARCHAR(255), att1path VARCHAR(1000), processed VARCHAR(40), defaulted "
         u"VARCHAR(20), nick VARCHAR(20) NOT NULL)");

    DBFieldsContext ctx;
    LoadColumns(ctx, ConnectString(), t);
    // One field per table column, 22 in all.
    ASSERT_EQ(ctx.FieldCount(), 22U);
    EXPECT_EQ(ctx.TAUTO[0], 1);
    // id gets a label the message has, yet it never appears in the INSERT.
    Set(ctx, u"id", srcmode::kLabelText, u"Name:");  // auto-increment: never written
    Set(ctx, u"name", srcmode::kLabelText, u"Name:");
    Set(ctx, u"city", srcmode::kLabelText, u"City:");
    Set(ctx, u"qty", srcmode::kLabelText, u"Qty:");
    Set(ctx, u"price", srcmode::kLabelText, u"Price:");
    Set(ctx, u"dt", srcmode::kLabelText, u"Date:");
    Set(ctx, u"ts", srcmode::kLabelText, u"When:");
    // "soon" is no time stamp, so ts2 is left out of the INSERT and reads back NULL.
    Set(ctx, u"ts2", srcmode::kLabelText, u"Bad:");
    Set(ctx, u"paid", srcmode::kLabelText, u"Paid:");
    // Notes run to the blank line; the two lines in between read back joined by CR LF.
    Set(ctx, u"notes", srcmode::kLabelText, u"Notes:", u"[BLANKLINE]");
    Set(ctx, u"body", srcmode::kBody);
    Set(ctx, u"mime", srcmode::kMimeBytes);
    Set(ctx, u"att1", 6001);
    Set(ctx, u"att2", 6002);
    // There is only one attachment: att2 and att2name are left out, and att2name's default is not
    // used.
    Set(ctx, u"att2name", 3002, u"", u"", u"ignored default");
    Set(ctx, u"att1size", 4001);
    Set(ctx, u"att1type", 5001);
    Set(ctx, u"att1path", 3101);
    Set(ctx, u"processed", srcmode::kProcessingTime);
    Set(ctx, u"defaulted", srcmode::kLabelText, u"Missing:", u"[ENDOFLINE]", u"n/a");
    // "note" keeps mode 1000 with neither label nor default: left out, the column default.
    // "nick" finds nothing; NOT NULL (the SQLite driver reports every result column as
    // nullable, so say it here): bound as an empty text.
    Set(ctx, u"nick", srcmode::kLabelText, u"Nick:");
    ctx.TNULL[FieldIndex(ctx, u"nick")] = 0;

    ctx.connectString = ConnectString();
    ctx.tableName = t;
    ctx.attachmentBaseFolder = txt::FromUtf8(attachments.path().string());  // no "/" at the end
    ctx.body = u"Body\nText";
    ctx.mimeBytes = std::string("From: a\r\n\r\nx\xff", 12);
    // Lengths are given because the bytes start with a zero byte, which would end a C string.
    ctx.attachments[0].bytes = std::string("\x00\x01\x02\xff", 4);
    ctx.attachments[0].size = 4;
    // The stored file keeps only the last part of this name, numbered as 01-evil.bin under the
    // base folder (regex below).
    ctx.attachments[0].fileName = u"../../evil.bin";
    ctx.attachments[0].contentType = u"application/octet-stream";

    // Worked values: Qty 1.234,9 becomes 1234; Price 1.234,50 EUR becomes 1234.5; Date 5.3.2021
    // and When 3/5/2021 both become 5 March 2021, with the time 09:05:07; Paid yes becomes 1.
    ASSERT_TRUE(ExtractFieldValues(
        ctx,
        u"Name: John Smith\nQty: 1.234,9\nPrice: 1.234,50 EUR\nDate: 5.3.2021\n"
        u"When: 3/5/2021 9:05:07\nBad: soon\nPaid: yes\nNotes:\nline one\nline two\n\nEnd"));
    ASSERT_TRUE(InsertRow(ctx)) << U8(log.All());
    EXPECT_TRUE(log.Lines().empty()) << U8(log.All());
    // ctx holds no open connection and no parameter buffers after the insert.
    EXPECT_FALSE(ctx.database.IsOpen());
    EXPECT_TRUE(ctx.paramBuffers.empty());
    EXPECT_EQ(RowCount(t), 1);
    // Columns follow the table's order with left-out ones skipped: id, city and note are skipped,
    // so name and qty come first.
    EXPECT_TRUE(txt::StartsWith(ctx.lastInsert, u"INSERT INTO \"" + t + u"\" (\"name\",\"qty\","));
    for (const char* absent :
         {"\"id\"", "\"city\"", "\"note\"", "\"ts2\"", "\"att2\"", "\"att2name\""}) {
        EXPECT_EQ(U8(ctx.lastInsert).find(absent), std::string::npos) << absent;
    }

    Row r(ConnectString(),
          u"SELECT name, city, note, qty, price, dt, ts, ts2, paid, notes, body, "
          u"mime, att1, att2, att2name, att1size, att1type, att1path, processed, "
          u"defaulted, nick FROM " +
              Q(t));
    EXPECT_EQ(Str(r->GetText(1)), "John Smith");
    EXPECT_EQ(Str(r->GetText(2)), "<NULL>");
    EXPECT_EQ(Str(r->GetText(3)), "dflt");
    EXPECT_EQ(r->GetInt(4), 1234);
    EXPECT_EQ(r->GetDouble(5), 1234.5);
    const auto dt = r->GetTimestamp(6);
    ASSERT_TRUE(dt.has_value());
    // Only the date part is compared: 2021-03-05 gives 20210305.
    EXPECT_EQ(dt->year * 10000 + dt->month * 100 + dt->day, 20210305);
    EXPECT_EQ(r->GetTimestamp(7), (odbc::Timestamp{2021, 3, 5, 9, 5, 7, 0}));
    EXPECT_EQ(r->GetTimestamp(8), std::nullopt);  // "soon" is no time stamp: NULL
    EXPECT_EQ(r->GetInt(9), 1);
    EXPECT_EQ(Str(r->GetText(10)), "line one\r\nline two");
    EXPECT_EQ(Str(r->GetText(11)), "Body\nText");
    EXPECT_EQ(Bytes(r->GetBytes(12)), std::string("From: a\r\n\r\nx\xff", 12));
    EXPECT_EQ(Bytes(r->GetBytes(13)), std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(Bytes(r->GetBytes(14)), "<NULL>");
    EXPECT_EQ(Str(r->GetText(15)), "<NULL>");
    EXPECT_EQ(r->GetInt(16), 4);
    EXPECT_EQ(Str(r->GetText(17)), "application/octet-stream");
    const std::string path = Str(r->GetText(18));
    // Expected: base folder, a folder named by date, a folder of hex digits, then the numbered
    // file name.
    EXPECT_TRUE(std::regex_match(path, std::regex(attachments.path().string() +
                                                  "/\\d{4}-\\d\\d-\\d\\d/[0-9A-F]+/01-evil\\.bin")))
        << path;
    EXPECT_EQ(fixtures::ReadFileBytes(path), std::string("\x00\x01\x02\xff", 4));
    EXPECT_TRUE(std::regex_match(Str(r->GetText(19)),
                                 std::regex("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d")));
    // "Missing:" is not in the message, so the default is written.
    EXPECT_EQ(Str(r->GetText(20)), "n/a");
    // nick found nothing and, being NOT NULL, gets an empty text.
    EXPECT_EQ(Str(r->GetText(21)), "");
}

// No attachment for an attachment-bytes field on NOT NULL columns: a text column gets an
// empty text, a binary column zero bytes.
TEST_P(TargetWriter, EmptyAttachmentSlotOnNotNullColumns) {
    LogCapture log;
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (att_text VARCHAR(50) NOT NULL, att_bytes " + Types().blob +
         u" NOT NULL)");
    DBFieldsContext ctx;
    LoadColumns(ctx, ConnectString(), t);
    Set(ctx, u"att_text", 6001);
    Set(ctx, u"att_bytes", 6001);
    // The SQLite driver reports every result column as nullable.
    ctx.TNULL.assign(ctx.FieldCount(), 0);
    ctx.connectString = ConnectString();
    ctx.tableName = t;
    ASSERT_TRUE(ExtractFieldValues(ctx, u"no attachment"));
    ASSERT_TRUE(InsertRow(ctx)) << U8(log.All());
    // On PostgreSQL the type names are constants, so only the SQLite run checks the stored types
    // through typeof.
    const std::u16string types =
        IsPostgres() ? u"'text', 'blob'" : u"typeof(att_text), typeof(att_bytes)";
    Row r(ConnectString(), u"SELECT att_text, att_bytes, " + types + u" FROM " + Q(t));
    EXPECT_EQ(Str(r->GetText(1)), "");
    EXPECT_EQ(Bytes(r->GetBytes(2)), "");
    EXPECT_EQ(Str(r->GetText(3)), "text");
    EXPECT_EQ(Str(r->GetText(4)), "blob");
}

TEST_P(TargetWriter, NamesWithQuotesAndBlanks) {
    LogCapture log;
    // A suffix with a blank, a double quote and an apostrophe tests the quoting of the table name.
    const std::u16string t = Table(u" ord\"er's");
    Exec(u"CREATE TABLE " + Q(t) + u" (\"Customer Name\" VARCHAR(50), \"we\"\"ird\" VARCHAR(50))");
    DBFieldsContext ctx;
    LoadColumns(ctx, ConnectString(), t);
    ASSERT_EQ(ctx.FieldCount(), 2U);
    // The doubled quote is read back as a single one.
    EXPECT_EQ(U8(ctx.TNAME[1]), "we\"ird");
    Set(ctx, u"Customer Name", srcmode::kLabelText, u"Name:");
    Set(ctx, u"we\"ird", srcmode::kLabelText, u"Odd:");
    ctx.connectString = ConnectString();
    ctx.tableName = t;
    // The value holds a quote, a parenthesis and SQL text; it is stored unchanged, and the single
    // row shows no second statement ran.
    ASSERT_TRUE(ExtractFieldValues(ctx, u"Name: Bob\nOdd: a\"); DROP TABLE x; --"));
    ASSERT_TRUE(InsertRow(ctx)) << U8(log.All());
    Row r(ConnectString(), u"SELECT \"Customer Name\", \"we\"\"ird\" FROM " + Q(t));
    EXPECT_EQ(Str(r->GetText(1)), "Bob");
    EXPECT_EQ(Str(r->GetText(2)), "a\"); DROP TABLE x; --");
    EXPECT_EQ(RowCount(t), 1);
}

TEST_P(TargetWriter, UnreachableTargetIsLoggedWithoutItsPassword) {
    LogCapture log;
    fixtures::TempDir attachments("zvatt");
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"name", u"Name:"));
    FieldDefinition file = TextField(u"path", u"", u"", 3101);
    ctx.AppendField(file);
    // One attachment is set, so a file would be saved if the row went ahead.
    ctx.attachments[0] = {"x", 1, u"a.txt", u"text/plain"};
    ctx.attachmentBaseFolder = attachments.folder();
    ctx.connectString = BrokenConnectString();
    ctx.tableName = u"t";
    ASSERT_TRUE(ExtractFieldValues(ctx, u"Name: x"));
    EXPECT_FALSE(InsertRow(ctx));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1U);
    // Both broken strings hold "secret" in their password; the log line must show *** in its
    // place.
    EXPECT_TRUE(txt::StartsWith(lines[0], u"Target database not opened: DRIVER=")) << U8(lines[0]);
    EXPECT_EQ(U8(lines[0]).find("secret"), std::string::npos) << U8(lines[0]);
    EXPECT_NE(U8(lines[0]).find("***"), std::string::npos);
    // No file is saved when the target cannot be opened.
    EXPECT_TRUE(fs::is_empty(attachments.path()));  // nothing saved
}

TEST_P(TargetWriter, RefusedRowsAreLoggedAndNotWritten) {
    LogCapture log;
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (id " + Types().autoKey +
         u", name VARCHAR(20) NOT NULL, city VARCHAR(20))");
    DBFieldsContext ctx;
    LoadColumns(ctx, ConnectString(), t);
    ctx.connectString = ConnectString();
    ctx.tableName = t;
    // "name" has neither label nor default: left out, and the NOT NULL column refuses.
    Set(ctx, u"city", srcmode::kLabelText, u"City:");
    ASSERT_TRUE(ExtractFieldValues(ctx, u"City: Rome"));
    EXPECT_FALSE(InsertRow(ctx));
    EXPECT_EQ(RowCount(t), 0);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(txt::StartsWith(lines[0], u"INSERT failed: ")) << U8(lines[0]);
    EXPECT_TRUE(txt::EndsWith(lines[0], u" SQL: INSERT INTO \"" + t + u"\" (\"city\") VALUES (?);"))
        << U8(lines[0]);

    // No column at all (only the key): an empty column list, never executed (some drivers
    // would write a row of defaults).
    DBFieldsContext keyOnly;
    LoadColumns(keyOnly, ConnectString(), t);
    keyOnly.connectString = ConnectString();
    keyOnly.tableName = t;
    // name gets an empty label and city none, so every column is left out and the INSERT holds no
    // column.
    Set(keyOnly, u"name", srcmode::kLabelText, u"");
    ASSERT_TRUE(ExtractFieldValues(keyOnly, u"x"));
    EXPECT_FALSE(InsertRow(keyOnly));
    EXPECT_EQ(U8(keyOnly.lastInsert), "INSERT INTO \"" + U8(t) + "\" () VALUES ();");
    EXPECT_EQ(RowCount(t), 0);
    lines = log.Lines();
    ASSERT_EQ(lines.size(), 2U);
    // The empty INSERT is logged with a fixed reason and not executed, so no row appears.
    EXPECT_EQ(U8(lines[1]), "INSERT failed: No column to insert SQL: " + U8(keyOnly.lastInsert));
}

TEST_P(TargetWriter, FailedAttachmentFileStopsTheRow) {
    LogCapture log;
    fixtures::TempDir dir("zvatt");
    const std::string notAFolder = (dir.path() / "file").string();
    // A plain file stands where the attachment folder should be, so saving the attachment must
    // fail.
    fixtures::WriteFileBytes(notAFolder, "x");
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (path VARCHAR(500))");
    DBFieldsContext ctx;
    LoadColumns(ctx, ConnectString(), t);
    Set(ctx, u"path", 3101);
    ctx.connectString = ConnectString();
    ctx.tableName = t;
    ctx.attachmentBaseFolder = txt::FromUtf8(notAFolder) + u"/";
    ctx.attachments[0] = {"data", 4, u"a.txt", u"text/plain"};
    ASSERT_TRUE(ExtractFieldValues(ctx, u"x"));
    // The failed save stops the row: nothing is inserted and exactly one line is logged.
    EXPECT_FALSE(InsertRow(ctx));
    EXPECT_EQ(RowCount(t), 0);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(txt::StartsWith(lines[0], u"Attachment not saved: " + txt::FromUtf8(notAFolder)));
    // ctx holds no open connection after the failure either.
    EXPECT_FALSE(ctx.database.IsOpen());
}

// DriverName turns the parameter into the SQLite or PostgreSQL suffix of each test name, which
// Table uses in its table names.
INSTANTIATE_TEST_SUITE_P(Drivers, TargetWriter, ::testing::Values(Driver::Sqlite, Driver::Postgres),
                         DriverName);

}  // namespace
}  // namespace extract_test
