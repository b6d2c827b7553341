/*
 * Tests that processing a mail message writes one row into a target table, run against each driver
 * the suite is instantiated for. The Processing fixture builds a configuration database of its own
 * and adds one connection that points at the target. Each test stores field settings, syncs them
 * against the table's columns, and processes a message through ProcessMessage or a reused
 * MessageProcessor. It then checks the written rows, the captured log and any saved attachment
 * files. A last test without a database checks how LoadMailData fills the attachment slots.
 */
#include "extract/process_message.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/config_setup.h"
#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "extract/field_values.h"
#include "platform/mailkit/email.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"
#include "tests/extract/target_support.h"

namespace extract_test {
namespace {

namespace fs = std::filesystem;

// Set-up must never need a user, so any message box fails the test but still answers Ok, letting
// the code under test go on.
class NoBoxes : public MessageBoxPort {
  public:
    MsgAnswer Show(const std::u16string& text, const std::u16string&, MsgIcon,
                   MsgButtons) override {
        ADD_FAILURE() << "message box: " << U8(text);
        return MsgAnswer::Ok;
    }
};

// Reads a fixture from the source tree; a message that does not parse throws, so a test cannot go
// on with an empty email.
mailkit::Email LoadEml(const std::string& name) {
    auto email = mailkit::Email::FromMime(
        fixtures::ReadFileBytes(std::string(ZV_SOURCE_DIR) + "/tests/extract/data/" + name));
    if (!email) {
        throw std::runtime_error("cannot parse " + name);
    }
    return *email;
}

// A configuration database of the test's own, and one connection on the target.
class Processing : public TargetTest {
  protected:
    // The state fields must be filled before EnsureConfigDatabase, which builds the configuration
    // database from them. If no config connect string can be made, an empty one is passed and the
    // assertion on EnsureConfigDatabase stops the test.
    void SetUp() override {
        TargetTest::SetUp();
        state_.dataFolder = data_.folder();
        state_.accessDriverName = FindAccessDriver();
        state_.configConnectString =
            MakeConfigConnectString(state_.accessDriverName, state_.dataFolder).value_or(u"");
        state_.cryptPassphrase = kBuiltInPassphrase;
        state_.attachmentFolder = attachments_.folder();
        state_.emlFolder = u"/mail/eml/";
        // The box port only has to outlive the EnsureConfigDatabase call.
        NoBoxes boxes;
        ASSERT_TRUE(EnsureConfigDatabase(state_, boxes));
        id_ = AddConnection(state_, u"Orders");
        ASSERT_GT(id_, 0);
        ASSERT_EQ(SetConnectionOdbc(state_, id_, ConnectString()), 1);
    }

    // Field settings by column name, as the field editor stores them before a sync.
    static std::u16string Settings(const std::vector<FieldDefinition>& fields) {
        DBFieldsContext ctx;
        for (const auto& f : fields) {
            ctx.AppendField(f);
        }
        return WriteFieldDefinitions(ctx);
    }

    // Opens this test's connection record through a parameterised filter on its ID and returns
    // ProcessMessage's result. The tests read that result as whether a row was written.
    bool Process(const mailkit::Email& email, std::u16string_view eml) {
        CZARVINDO_CONNECTS rs(state_.configDatabase);
        rs.filter = u"[ID] = ?";
        rs.filterParams = {std::int64_t{id_}};
        rs.Open();
        EXPECT_FALSE(rs.IsEOF());
        return ProcessMessage(rs, email, state_, eml);
    }

    // Declaration order matters: log_ is built from state_, so it must come after it.
    fixtures::TempDir data_{"zvdata"};
    fixtures::TempDir attachments_{"zvatt"};
    CAppState state_;
    LogCapture log_{state_};
    int id_ = 0;
};

TEST_P(Processing, SyncedConnectionWritesOneRowPerMessage) {
    const std::u16string t = Table(u"_orders");
    const Dialect& d = Types();
    Exec(u"CREATE TABLE " + Q(t) + u" (id " + d.autoKey + u", subject VARCHAR(100), invoice " +
         d.integer + u", eml VARCHAR(200), body " + d.longText + u", n1 VARCHAR(100), a1 " +
         d.blob + u", n2 VARCHAR(100), a2 " + d.blob + u", n3 VARCHAR(100), p1 VARCHAR(500), s2 " +
         d.integer + u", t2 VARCHAR(100), mime " + d.blob + u")");
    ASSERT_EQ(SetConnectionTable(state_, id_, t), 1);
    // Every field ends its value at the end of a line; the mode and the optional label set what is
    // extracted.
    const auto field = [](const char16_t* name, std::int32_t mode, const char16_t* label = u"") {
        return TextField(name, label, u"[ENDOFLINE]", mode);
    };
    // Fourteen settings go in, and one of them names a column the table lacks. The table has
    // fourteen columns with id, and the sync below leaves fourteen fields: the first is flagged as
    // automatic and mime's mode is last.
    ASSERT_EQ(
        SetConnectionFields(
            state_, id_,
            Settings({field(u"subject", 1000, u"Header-Subject:"),
                      field(u"invoice", 1000, u"Invoice:"), field(u"eml", 1000, u"EML-Save-Path:"),
                      field(u"body", 1006), field(u"n1", 3001), field(u"a1", 6001),
                      field(u"n2", 3002), field(u"a2", 6002), field(u"n3", 3003),
                      field(u"p1", 3101), field(u"s2", 4002), field(u"t2", 5002),
                      field(u"mime", 2000), field(u"removed column", 1000, u"X:")})),
        1);
    ASSERT_TRUE(SyncFieldList(state_, id_));
    DBFieldsContext synced;
    ReadFieldDefinitions(synced, GetConnectionFields(state_, id_), state_);
    ASSERT_EQ(synced.FieldCount(), 14U);
    EXPECT_EQ(synced.TAUTO[0], 1);
    EXPECT_EQ(synced.SMODE[13], 2000);

    const mailkit::Email email = LoadEml("attachments.eml");
    // The eml argument is appended to emlFolder "/mail/eml/", which gives the path checked in the
    // eml column. The log must stay empty.
    ASSERT_TRUE(Process(email, u"2021-06-01/a.eml")) << U8(log_.All());
    EXPECT_EQ(RowCount(t), 1);
    EXPECT_TRUE(log_.Lines().empty()) << U8(log_.All());

    odbc::Connection c;
    c.Connect(ConnectString());
    odbc::Statement st(c);
    st.ExecDirect(
        u"SELECT subject, invoice, eml, body, n1, a1, n2, a2, n3, p1, s2, t2, mime FROM " + Q(t));
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(U8(st.GetText(1).value_or(u"<NULL>")), "Files");
    // The number after the "Invoice:" label lands in an integer column as 17.
    EXPECT_EQ(st.GetInt(2), 17);
    EXPECT_EQ(U8(st.GetText(3).value_or(u"<NULL>")), "/mail/eml/2021-06-01/a.eml");
    EXPECT_EQ(U8(st.GetText(4).value_or(u"<NULL>")), "Invoice: 17");
    // The inline picture has no file name: data.bin moves up to slot 2.
    EXPECT_EQ(U8(st.GetText(5).value_or(u"<NULL>")), "notes.txt");
    const auto a1 = st.GetBytes(6);
    EXPECT_EQ(a1 ? std::string(a1->begin(), a1->end()) : "<NULL>", "hello notes");
    EXPECT_EQ(U8(st.GetText(7).value_or(u"<NULL>")), "data.bin");
    const auto a2 = st.GetBytes(8);
    EXPECT_EQ(a2 ? std::string(a2->begin(), a2->end()) : "<NULL>",
              std::string("\x00\x01\x02\x03\x00\xff", 6));
    // Only two attachments have file names, so the third slot stays NULL.
    EXPECT_EQ(st.GetText(9), std::nullopt);
    const std::string path = U8(st.GetText(10).value_or(u""));
    // The saved copy sits under the attachment folder in a subfolder, its name prefixed "01-", and
    // holds the attachment's bytes.
    EXPECT_TRUE(path.starts_with(attachments_.path().string() + "/")) << path;
    EXPECT_TRUE(path.ends_with("/01-notes.txt")) << path;
    EXPECT_EQ(fixtures::ReadFileBytes(path), "hello notes");
    // The second slot's size is data.bin's six bytes, and its content type is the generic octet
    // stream.
    EXPECT_EQ(st.GetInt(11), 6);
    EXPECT_EQ(U8(st.GetText(12).value_or(u"")), "application/octet-stream");
    const auto mime = st.GetBytes(13);
    ASSERT_TRUE(mime.has_value());
    // The mime column holds the message's raw MIME text unchanged.
    EXPECT_EQ(std::string(mime->begin(), mime->end()), email.GetMime());
    EXPECT_FALSE(st.Fetch());

    // The same message again: a second row, its attachment in a new folder.
    ASSERT_TRUE(Process(email, u""));
    EXPECT_EQ(RowCount(t), 2);
}

// A connection whose fields were never set up cannot be synchronised. Processing then writes no
// row and logs exactly one failed INSERT.
TEST_P(Processing, EmptyFieldListWritesNothing) {
    const std::u16string t = Table();
    Exec(u"CREATE TABLE " + Q(t) + u" (a VARCHAR(10))");
    ASSERT_EQ(SetConnectionTable(state_, id_, t), 1);
    EXPECT_FALSE(SyncFieldList(state_, id_));  // never set up: not synchronised
    EXPECT_EQ(GetConnectionFields(state_, id_), u"");
    EXPECT_FALSE(Process(LoadEml("plain.eml"), u""));
    EXPECT_EQ(RowCount(t), 0);
    const auto lines = log_.Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(txt::StartsWith(lines[0], u"INSERT failed: ")) << U8(lines[0]);
}

// One processor for a run: the statement changes with the column set, and a failed row
// (a duplicate in a unique column) costs only that row.
TEST_P(Processing, ProcessorWritesEveryMessageOfARun) {
    // The UNIQUE constraint on subject lets a repeated subject make one row fail.
    const std::u16string t = Table(u"_run");
    Exec(u"CREATE TABLE " + Q(t) + u" (id " + Types().autoKey +
         u", subject VARCHAR(100) UNIQUE, invoice VARCHAR(20))");
    ASSERT_EQ(SetConnectionTable(state_, id_, t), 1);
    ASSERT_EQ(SetConnectionFields(
                  state_, id_,
                  Settings({TextField(u"subject", u"Header-Subject:", u"[ENDOFLINE]", 1000),
                            TextField(u"invoice", u"Invoice:", u"[ENDOFLINE]", 1000)})),
              1);
    ASSERT_TRUE(SyncFieldList(state_, id_));

    CZARVINDO_CONNECTS rs(state_.configDatabase);
    rs.filter = u"[ID] = ?";
    rs.filterParams = {std::int64_t{id_}};
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    // A single processor serves all five messages, as one run would.
    MessageProcessor processor(rs, state_);
    const struct {
        const char* subject;
        const char* body;
        bool written;
    } messages[] = {
        {"A", "Invoice: 1", true}, {"B", "no number", true}, {"A", "Invoice: 3", false},
        {"C", "Invoice: 4", true}, {"D", "nothing", true},
    };
    for (const auto& m : messages) {
        const auto email = mailkit::Email::FromMime(std::string("From: a@b.c\r\nSubject: ") +
                                                    m.subject + "\r\n\r\n" + m.body + "\r\n");
        ASSERT_TRUE(email.has_value());
        EXPECT_EQ(processor.Process(*email, u""), m.written) << m.subject << U8(log_.All());
    }
    const auto lines = log_.Lines();
    // Only the duplicate leaves a log line; a missing label is not logged.
    ASSERT_EQ(lines.size(), 1U) << U8(log_.All());
    EXPECT_TRUE(txt::StartsWith(lines[0], u"INSERT failed: ")) << U8(lines[0]);

    odbc::Connection c;
    c.Connect(ConnectString());
    odbc::Statement st(c);
    st.ExecDirect(u"SELECT subject, invoice FROM " + Q(t) + u" ORDER BY subject");
    std::string rows;
    while (st.Fetch()) {
        const std::string subject = U8(st.GetText(1).value_or(u"<NULL>"));
        rows += subject + "=" + U8(st.GetText(2).value_or(u"<NULL>")) + " ";
    }
    // Ordered by subject, the surviving rows read as one string.
    EXPECT_EQ(rows, "A=1 B=<NULL> C=4 D=<NULL> ");
}

// Every Processing test runs once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, Processing, ::testing::Values(Driver::Sqlite, Driver::Postgres),
                         DriverName);

// The message has a text body, an empty attachment, then 35 named ones, which is more than the
// thirty slots.
TEST(LoadMailData, ThirtySlotsFilledInOrder) {
    std::string mime =
        "From: a@b.c\r\nSubject: many\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
        "Content-Type: text/plain\r\n\r\nbody\r\n";
    mime +=
        "--m\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=\"empty.bin\"\r\n\r\n\r\n";
    for (int i = 1; i <= 35; ++i) {
        mime +=
            "--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
            "filename=\"f" +
            std::to_string(i) + ".txt\"\r\n\r\ncontent " + std::to_string(i) + "\r\n";
    }
    mime += "--m--\r\n";
    const auto email = mailkit::Email::FromMime(mime);
    ASSERT_TRUE(email.has_value());
    DBFieldsContext ctx;
    // A stale name in the last slot shows that loading overwrites slots rather than keeping old
    // values.
    ctx.attachments[29].fileName = u"left over";
    LoadMailData(ctx, *email);
    EXPECT_EQ(U8(ctx.body), "body");
    EXPECT_EQ(ctx.mimeBytes, mime);
    EXPECT_EQ(U8(ctx.attachments[0].fileName), "f1.txt");  // the empty one took no slot
    EXPECT_EQ(ctx.attachments[0].bytes, "content 1");
    // The size is the byte count of "content 1", nine.
    EXPECT_EQ(ctx.attachments[0].size, 9);
    EXPECT_EQ(U8(ctx.attachments[0].contentType), "text/plain");
    // The empty attachment is skipped, so slot 29 gets the thirtieth named file; f31 to f35 find
    // no slot.
    EXPECT_EQ(U8(ctx.attachments[29].fileName), "f30.txt");
}

}  // namespace
}  // namespace extract_test
