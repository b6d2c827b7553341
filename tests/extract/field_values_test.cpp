/*
 * Checks how extracted values become parameter buffers and files. It covers attachment names
 * reduced to a safe base name, the buffer each source mode yields, attachment files saved under a
 * day folder without overwriting, and the masking of passwords in connect strings and target error
 * texts. The Values fixture gives each test a temporary attachment folder and a LogCapture. Tests
 * fill attachment slots with Slot and run ExtractFieldValues on a text. BuildFieldValues then
 * fills paramBuffers, and FreeFieldValues releases them before another build.
 */
#include "extract/field_values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "extract/field_context.h"
#include "extract/secret_mask.h"
#include "extract/value_extraction.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"

namespace extract_test {
namespace {

namespace fs = std::filesystem;

TEST(SafeAttachmentName, ReducedToASafeBaseName) {
    // Directory parts with either separator are dropped, control characters are removed, and
    // leading dots and outer spaces are trimmed; a name left empty becomes "attachment".
    const std::pair<std::u16string, std::string> cases[] = {
        {u"invoice.pdf", "invoice.pdf"},
        {u"../../etc/passwd", "passwd"},
        {u"..\\..\\win.ini", "win.ini"},
        {u"dir/", "attachment"},
        {u"", "attachment"},
        {u"...", "attachment"},
        {u".bashrc", "bashrc"},
        {u"a\x01"
         u"b\nc\x7f.txt",
         "abc.txt"},
        {u"  spaced name.txt ", "spaced name.txt"},
        {u"K\u00f6ln.txt", "K\xc3\xb6ln.txt"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(U8(in));
        EXPECT_EQ(U8(SafeAttachmentName(in)), out);
    }
    // Long names are cut, keeping the extension, and stay short in UTF-8.
    const std::u16string longName = std::u16string(300, u'\u00e4') + u".pdf";
    const std::string cut = U8(SafeAttachmentName(longName));
    EXPECT_LE(cut.size(), 200U);
    EXPECT_TRUE(cut.ends_with("\xc3\xa4.pdf")) << cut;
}

class Values : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = txt::FromUtf8(dir_.path().string());  // without "/": one is added
        ctx_.attachmentBaseFolder = base_;
    }
    void Add(FieldDefinition f) { ctx_.AppendField(f); }
    // Fills slot k, counted from 1 as in the file modes: 3101 and 3102 use slots 1 and 2. size is
    // set from the byte count.
    void Slot(std::size_t k, std::string bytes, std::u16string name,
              std::u16string type = u"text/plain") {
        auto& s = ctx_.attachments[k - 1];
        s.size = static_cast<std::int32_t>(bytes.size());
        s.bytes = std::move(bytes);
        s.fileName = std::move(name);
        s.contentType = std::move(type);
    }
    // Every regular file below the folder, sorted so that results compare in a fixed order.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
            if (e.is_regular_file()) {
                files.push_back(e.path());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    LogCapture log_;
    fixtures::TempDir dir_{"zvvalues"};
    std::u16string base_;
    DBFieldsContext ctx_;
};

TEST_F(Values, BuffersByMode) {
    FieldDefinition num = TextField(u"num", u"Num:");
    num.sqlType = 4;
    Add(num);                                           // 0
    Add(TextField(u"text", u"Text:", u"[BLANKLINE]"));  // 1
    Add(TextField(u"name", u"", u"", 3002));            // 2: free slot
    FieldDefinition namedDefault = TextField(u"name2", u"", u"", 3002);
    namedDefault.defaultValue = u"dflt";
    Add(namedDefault);                                        // 3: default ignored
    Add(TextField(u"size", u"", u"", 4002));                  // 4
    Add(TextField(u"type", u"", u"", 5001));                  // 5
    Add(TextField(u"mime", u"", u"", srcmode::kMimeBytes));   // 6
    Add(TextField(u"bytes", u"", u"", 6001));                 // 7
    FieldDefinition odd = TextField(u"odd", u"", u"", 1500);  // a mode never written
    odd.defaultValue = u"x";
    Add(odd);                                                   // 8
    FieldDefinition file = TextField(u"file", u"", u"", 3105);  // slot 5 is free
    file.defaultValue = u"no file";
    Add(file);                                                  // 9
    Add(TextField(u"mimeText", u"", u"", srcmode::kMimeText));  // 10
    Slot(1, "abc", u"a.txt", u"text/plain\nx");
    ctx_.mimeText = u"M";
    // The number follows "Num:" after extra spaces, and the text block runs from the line after
    // "Text:" to the blank line.
    ASSERT_TRUE(ExtractFieldValues(ctx_, u"Num:  1.234,5 \nText:\na\nb\n\nend"));
    ASSERT_TRUE(BuildFieldValues(ctx_));
    ASSERT_EQ(ctx_.paramBuffers.size(), ctx_.FieldCount());
    const auto text = [this](std::size_t i) { return U8(ctx_.paramBuffers[i].text); };
    // "1.234,5" reaches the integer field as 1234, and the two text lines are joined with \r\n.
    EXPECT_EQ(text(0), "1234");
    EXPECT_EQ(text(1), "a\r\nb");
    // Mode 3002 on a free slot gives an empty text, and field 3 shows its default is not used.
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(3), "");
    EXPECT_EQ(text(4), "0");
    EXPECT_EQ(text(5), "text/plain\nx");  // line ends unchanged outside the text modes
    EXPECT_EQ(ctx_.paramBuffers[6].kind, ParamBuffer::Kind::Bytes);
    EXPECT_EQ(ctx_.paramBuffers[6].size, 0U);
    // The bytes buffer holds ten zero bytes with a used size of 0.
    EXPECT_EQ(ctx_.paramBuffers[6].bytes, std::string(10, '\0'));
    EXPECT_EQ(ctx_.paramBuffers[7].kind, ParamBuffer::Kind::None);
    // An unknown mode and a file mode on a free slot 5 both fall back to the field's default,
    // unlike the 3002 fields above.
    EXPECT_EQ(text(8), "x");
    EXPECT_EQ(text(9), "no file");
    EXPECT_EQ(text(10), "M");
    EXPECT_TRUE(Files().empty());  // no folder made for a free slot
    EXPECT_TRUE(fs::is_empty(dir_.path()));
    FreeFieldValues(ctx_);
    EXPECT_TRUE(ctx_.paramBuffers.empty());
}

TEST_F(Values, SavedAttachmentsNeverOverwrite) {
    Add(TextField(u"p1", u"", u"", 3101));
    Add(TextField(u"p2", u"", u"", 3102));
    Add(TextField(u"p1again", u"", u"", 3101));
    Slot(1, "one", u"../../x/report.txt");
    Slot(2, "two", u".profile");
    ASSERT_TRUE(ExtractFieldValues(ctx_, u"x"));
    ASSERT_TRUE(BuildFieldValues(ctx_));
    const std::string p1 = U8(ctx_.paramBuffers[0].text);
    // Both fields for slot 1 get the same path. Names are made safe and prefixed with the
    // two-digit slot number, as in 01-report.txt and 02-profile.
    EXPECT_EQ(p1, U8(ctx_.paramBuffers[2].text));
    EXPECT_TRUE(p1.starts_with(dir_.path().string() + "/")) << p1;
    EXPECT_TRUE(p1.ends_with("/01-report.txt")) << p1;
    EXPECT_TRUE(U8(ctx_.paramBuffers[1].text).ends_with("/02-profile"));
    // Both slots of one build share a folder.
    EXPECT_EQ(fs::path(p1).parent_path(), fs::path(U8(ctx_.paramBuffers[1].text)).parent_path());
    FreeFieldValues(ctx_);

    // A second attempt for the same message writes into a new folder.
    ASSERT_TRUE(BuildFieldValues(ctx_));
    const std::string second = U8(ctx_.paramBuffers[0].text);
    EXPECT_NE(second, p1);
    const auto files = Files();
    // Four files: two from each build, and the first build's file still holds its bytes.
    ASSERT_EQ(files.size(), 4U);
    EXPECT_EQ(fixtures::ReadFileBytes(p1), "one");
    EXPECT_EQ(fixtures::ReadFileBytes(second), "one");
    EXPECT_TRUE(log_.Lines().empty());
}

// The day folder is made once per session; when it goes between two messages, the next
// message makes it again and its file still lands, private like the first.
TEST_F(Values, DayFolderMadeAgainWhenItHasGone) {
    Add(TextField(u"p1", u"", u"", 3101));
    Slot(1, "one", u"a.txt");
    ASSERT_TRUE(ExtractFieldValues(ctx_, u"x"));
    // Builds, takes the path of field 0 and frees the buffers, so the next call builds again.
    const auto save = [this] {
        EXPECT_TRUE(BuildFieldValues(ctx_));
        const fs::path path = U8(ctx_.paramBuffers.at(0).text);
        FreeFieldValues(ctx_);
        return path;
    };
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777U;
    };
    const fs::path first = save();
    // The file sits in a per-build folder inside the day folder, which sits directly in the base
    // folder.
    const fs::path day = first.parent_path().parent_path();
    EXPECT_EQ(day.parent_path(), dir_.path());
    // Removing the day folder makes the next build create it again. The two builds after it give
    // files of the same name in separate build folders, which makes two files in all.
    fs::remove_all(day);
    for (const fs::path& path : {save(), save()}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(path.filename(), "01-a.txt");
        EXPECT_EQ(fixtures::ReadFileBytes(path), "one");
        // The file is 0600, and the build and day folders are 0700.
        EXPECT_EQ(mode(path), 0600U);
        EXPECT_EQ(mode(path.parent_path()), 0700U);
        EXPECT_EQ(mode(path.parent_path().parent_path()), 0700U);
        EXPECT_EQ(path.parent_path().parent_path().parent_path(), dir_.path());
    }
    EXPECT_EQ(Files().size(), 2U);
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(Values, SaveRefusesExistingFilesAndLinks) {
    Slot(1, "new", u"a.txt");
    const fs::path existing = dir_.path() / "existing";
    fixtures::WriteFileBytes(existing, "old");
    const fs::path target = dir_.path() / "target";
    fixtures::WriteFileBytes(target, "keep");
    const fs::path link = dir_.path() / "link";
    fs::create_symlink(target, link);
    const fs::path fresh = dir_.path() / "fresh";
    // A path that exists is refused, both as a file and as a link to one, and neither content
    // changes; only the new path is written.
    EXPECT_FALSE(SaveAttachmentFile(3101, ctx_, txt::FromUtf8(existing.string())));
    EXPECT_FALSE(SaveAttachmentFile(3101, ctx_, txt::FromUtf8(link.string())));
    EXPECT_TRUE(SaveAttachmentFile(3101, ctx_, txt::FromUtf8(fresh.string())));
    EXPECT_EQ(fixtures::ReadFileBytes(existing), "old");
    EXPECT_EQ(fixtures::ReadFileBytes(target), "keep");
    EXPECT_EQ(fixtures::ReadFileBytes(fresh), "new");
    const auto lines = log_.Lines();
    // Each refusal logs one line with its path, the existing file first.
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(U8(lines[0]), "Attachment not saved: " + existing.string());
}

TEST(MaskConnectSecrets, Cases) {
    // Only the keys PWD and Password, in any case and with spaces around "=", have their values
    // replaced by ***. A braced value is masked whole, including the doubled }} inside it. PWDX,
    // MYPWD and a UID whose value is pwd are left alone, and a bare PWD with no "=" stays as it
    // is.
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"DRIVER={x};PWD=secret;UID=u", "DRIVER={x};PWD=***;UID=u"},
        {u"Driver={x};pwd={se;cr}}et};Uid=u", "Driver={x};pwd=***;Uid=u"},
        {u"Password = secret", "Password = ***"},
        {u"Target not opened: DSN=a;PASSWORD=s", "Target not opened: DSN=a;PASSWORD=***"},
        {u"UID=pwd;PWDX=1;MYPWD=2", "UID=pwd;PWDX=1;MYPWD=2"},
        {u"a;PwD=1;Password=2", "a;PwD=***;Password=***"},
        {u"PWD", "PWD"},
        {u"PWD=", "PWD=***"},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(out);
        EXPECT_EQ(U8(MaskConnectSecrets(in)), out);
    }
}

// A password with ";" quoted back whole is hidden before the keywords are masked, which
// would otherwise cut it apart and leave its tail.
TEST(MaskTargetError, APasswordWithASemicolonLeavesNoTail) {
    const char16_t* connect = u"DRIVER={PostgreSQL Unicode};UID=max;PWD={ab;cdefghij}";
    // The server may quote the password with either quote sign, and no part of it may remain.
    for (const char16_t* quote : {u"'", u"\""}) {
        const std::u16string text =
            std::u16string(u"failed: FATAL:  password=") + quote + u"ab;cdefghij" + quote;
        SCOPED_TRACE(U8(text));
        const std::string masked = U8(MaskTargetError(text, connect));
        EXPECT_EQ(masked.find("cdefghij"), std::string::npos) << masked;
        EXPECT_EQ(masked.find("ab;"), std::string::npos) << masked;
    }
}

// Only what a server sent is masked: libpq's own sentences stay whole whatever the
// password; the messages of a PostgreSQL server, under their labels ("FATAL:  ",
// "DETAIL:  "), are masked. The SQLite driver has no server; the text of another driver
// is taken whole as its server's.
TEST(MaskTargetError, OnlyWhatAServerSentIsMasked) {
    const std::u16string refused =
        u"[unixODBC]connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
        u"\tIs the server running on that host and accepting TCP/IP connections?\n";
    const std::u16string unknown =
        u"[unixODBC]could not translate host name \"x.invalid\" to address: Name or service "
        u"not known\n";
    // pg ends with "PWD=", so each case adds its own password.
    const std::u16string pg = u"DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;PWD=";
    const struct {
        std::u16string connect;
        std::u16string text;
        std::u16string masked;
    } cases[] = {
        {pg + u"port", refused, refused},
        {pg + u"on", refused, refused},
        {pg + u"accepting", refused, refused},
        {pg + u"host", unknown, unknown},
        {pg + u"at",
         u"connection to server at \"127.0.0.1\", port 5 failed: FATAL:  password at is wrong\n"
         u"DETAIL:  at at\n",
         u"connection to server at \"127.0.0.1\", port 5 failed: FATAL:  password **** is wrong\n"
         u"DETAIL:  **** ****\n"},
        {pg + u"Lang-Geheim-77", u"port 5 failed: SCHWERWIEGEND:  Passwort xLang-Geheim-77x falsch",
         u"port 5 failed: SCHWERWIEGEND:  Passwort x****x falsch"},
        {u"DRIVER={SQLite3};Database=/x/orders.db;PWD=database", u"unable to open database file",
         u"unable to open database file"},
        {u"DRIVER={Other Driver};PWD=server", u"the server said: server", u"the **** said: ****"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.connect));
        EXPECT_EQ(U8(MaskTargetError(c.text, c.connect)), U8(c.masked));
    }
}

}  // namespace
}  // namespace extract_test
