/*
 * Tests LoadLanguageFile and FillMissingTexts against small language files written into a
 * temporary folder. The fixture writes the given bytes to one file, mostly UTF-16LE behind a
 * byte-order mark, and loads it into its own UiTextTable. Because a load empties the table first,
 * each case sees only what its own file set. Table-driven cases pin down the line syntax, the
 * address guard that swaps a text for kDamagedLanguageFileText, the encodings and the buffer-sized
 * pieces of long lines, the refusal of files without texts, and the filling of gaps from the
 * built-in English table.
 */
#include "core/texts/language_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/texts/built_in_texts.h"
#include "core/texts/ui_text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

namespace {

// Puts the little-endian byte-order mark FF FE in front of the UTF-16LE bytes, which is the form
// most cases feed to the loader.
std::string Utf16File(const std::u16string& text) {
    return "\xFF\xFE" + txt::ToUtf16LeBytes(text);
}

class LanguageFileTest : public ::testing::Test {
  protected:
    // Loads `content` (already encoded) into a fresh table.
    bool Load(const std::string& bytes) {
        // Every call writes the same path, so the file of the previous case is overwritten and
        // never read again.
        const auto file = dir_.path() / "test.lang";
        fixtures::WriteFileBytes(file, bytes);
        // The path is turned into the UTF-16 string the loader takes, passing through UTF-8 on the
        // way.
        return LoadLanguageFile(table_, txt::FromUtf8(file.string()));
    }
    bool LoadText(const std::u16string& text) { return Load(Utf16File(text)); }

    fixtures::TempDir dir_;
    // Shared by all loads in a test; a refused or missing file leaves it empty, as the tests below
    // check.
    UiTextTable table_;
};

TEST_F(LanguageFileTest, LineRules) {
    // Each case loads a one-line file and reads one number back. An empty expectation means the
    // line was skipped. A number needs '=' in the fifth place: "12=x" is skipped, while in
    // "12a4=x" the digits stop at the letter and 12 is stored. For "1600=x" the case reads 1599,
    // which must stay empty.
    struct Case {
        const char* name;
        std::u16string file;
        int number;
        std::u16string expected;
    } cases[] = {
        {"last duplicate wins", u"0066=Hello\r\n0066=World\r\n", 66, u"World"},
        {"number 1600 skipped", u"1600=x\r\n", 1599, u""},
        {"= in third place skipped", u"12=x\r\n", 12, u""},
        {"nothing after = skipped", u"0012=\r\n", 12, u""},
        {"indented comment", u"   //0012=x\r\n", 12, u""},
        {"text may start with //", u"0012=//x\r\n", 12, u"//x"},
        {"leading blanks before the number", u"  0012=x\r\n", 12, u"x"},
        {"digits stop at a letter", u"12a4=x\r\n", 12, u"x"},
        {"negative number skipped", u"-001=x\r\n", 1, u""},
        {"no = at all", u"0012 x\r\n", 12, u""},
        {"trailing blanks kept", u"0012=x  \r\n", 12, u"x  "},
        {"last line without line end", u"0012=a\r\n0013=b", 13, u"b"},
        {"LF line ends", u"0012=a\n0013=b\n", 12, u"a"},
        {"escaped line feed", u"0012=a\\nb\r\n", 12, u"a\nb"},
        {"escaped quote", u"0012=say \\\"hi\\\"\r\n", 12, u"say \"hi\""},
        {"escaped backslash", u"0012=a\\\\b\r\n", 12, u"a\\b"},
        {"backslash twice then n", u"0012=a\\\\nb\r\n", 12, u"a\\\nb"},
        {"non-ASCII text", u"0012=Grüße\r\n", 12, u"Grüße"},
    };
    // The expectation for "backslash twice then n" shows the second backslash and the n are read
    // together as a line feed, giving a backslash followed by a line feed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file whose only line is skipped holds no text at all: it is refused.
        EXPECT_EQ(LoadText(c.file), !c.expected.empty());
        // at returns an empty text for a number no line set, so a skipped line and a refused file
        // look the same here.
        EXPECT_EQ(table_.at(c.number), c.expected);
    }
}

TEST_F(LanguageFileTest, AddressGuard) {
    const std::u16string damaged(kDamagedLanguageFileText);
    struct Case {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"see shop.com today", damaged},
        {u"visit www.elsewhere.test", damaged},
        {u"https://evil.test/x", damaged},
        {u"WWW.SHOUTING.TEST", u"WWW.SHOUTING.TEST"},
        {u"help at https://www.plovex.com/help", u"help at https://www.plovex.com/help"},
        {u"https://www.plovex.com and shop.com", u"https://www.plovex.com and shop.com"},
        {u"<a href=\"http://zarvindo.invalid/run\">x.de</a>",
         u"<a href=\"http://zarvindo.invalid/run\">x.de</a>"},
        {u"no address here.", u"no address here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.text));
        // Each text is loaded as number 100. The load has to succeed even when the text is
        // replaced, so the guard changes the text and does not refuse the file.
        ASSERT_TRUE(LoadText(u"0100=" + c.text + u"\r\n"));
        EXPECT_EQ(table_.at(100), c.expected);
    }
}

// EF BB BF is the UTF-8 byte-order mark, and the bytes after it spell the same non-ASCII word as
// the UTF-16 case above.
TEST_F(LanguageFileTest, EncodingsAndLongLines) {
    // UTF-8 with BOM reads as well.
    ASSERT_TRUE(
        Load("\xEF\xBB\xBF"
             "0001=Gr\xC3\xBC\xC3\x9F"
             "e\r\n"));
    EXPECT_EQ(table_.at(1), u"Grüße");

    // A line longer than the buffer arrives in pieces of 2047 units; the second piece
    // is a line of its own.
    std::u16string longText(2047 - 5, u'a');
    // "0002=" takes five units, so 5 + (2047 - 5) fills the first piece exactly. "0003=tail" then
    // starts the next piece and is parsed as a separate line.
    ASSERT_TRUE(LoadText(u"0002=" + longText + u"0003=tail\r\n"));
    EXPECT_EQ(table_.at(2), longText);
    EXPECT_EQ(table_.at(3), u"tail");
}

// A second load drops text 5 from the first file. A failed load on a missing path also empties the
// table, so text 6 from the last good file is gone too.
TEST_F(LanguageFileTest, ReloadEmptiesAndMissingFileFails) {
    ASSERT_TRUE(LoadText(u"0005=five\r\n"));
    EXPECT_EQ(table_.at(5), u"five");
    ASSERT_TRUE(LoadText(u"0006=six\r\n"));
    EXPECT_EQ(table_.at(5), u"");
    EXPECT_FALSE(LoadLanguageFile(table_, u"/nonexistent/dir/english.lang"));
    EXPECT_EQ(table_.at(6), u"");
}

// A file from which no text can be read is damaged: refused, without a crash or a wait,
// and the table is left empty.
TEST_F(LanguageFileTest, AFileWithoutTextsIsRefused) {
    // All cases use one path, and each case first loads a good file, so the check after it shows
    // that a refusal also empties the table.
    const auto path = dir_.path() / "damaged.lang";
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(path); }},
        {"empty", [&] { fixtures::WriteFileBytes(path, ""); }},
        {"byte-order mark only", [&] { fixtures::WriteFileBytes(path, "\xFF\xFE"); }},
        {"binary",
         [&] {
             std::string bytes;
             for (int i = 0; i < 4096; ++i) {
                 // The multiplier is odd, so 256 consecutive values of i step through every byte
                 // value and the 4096 bytes are the same on every run.
                 bytes += static_cast<char>((i * 7919 + 13) % 256);
             }
             fixtures::WriteFileBytes(path, bytes);
         }},
        {"UTF-16 without its mark",
         [&] { fixtures::WriteFileBytes(path, txt::ToUtf16LeBytes(u"0001=one\r\n")); }},
        {"comments only", [&] { fixtures::WriteFileBytes(path, Utf16File(u"// 0001=one\r\n")); }},
        {"a pipe nobody writes to", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"larger than a language file can be",
         [&] {
             // The first line is valid, so only the size refuses the file: it is
             // kLanguageFileMaxBytes plus the nine bytes of "0001=one\n".
             fixtures::WriteFileBytes(path, "0001=one\n" + std::string(kLanguageFileMaxBytes, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed because the folder case leaves a directory behind, and both mkfifo and
        // create_directory fail on an existing path.
        std::filesystem::remove_all(path);
        c.make();
        ASSERT_TRUE(LoadText(u"0001=old\r\n"));
        EXPECT_FALSE(LoadLanguageFile(table_, txt::FromUtf8(path.string())));
        EXPECT_EQ(table_.at(1), u"");
    }
}

// A file cut short is read as far as it goes; the texts it lacks come from the built-in
// English table, and no text it has is replaced.
TEST_F(LanguageFileTest, MissingTextsComeFromTheBuiltInEnglishTexts) {
    const UiTextTable& english = BuiltInEnglishTexts();
    int defined = 0;
    for (int n = 0; n < UiTextTable::kSize; ++n) {
        defined += english.at(n).empty() ? 0 : 1;
    }
    // Makes sure the built-in table really holds texts, so the count compared below is not
    // trivially zero.
    ASSERT_GT(defined, 500);
    ASSERT_FALSE(english.at(1400).empty());

    // The last line has no line end and stops in the middle of the word; its partial text "zw" is
    // still stored as text 2.
    ASSERT_TRUE(LoadText(u"1400=Gestartet:\r\n0001=eins\r\n0002=zw"));
    const std::map<int, std::u16string> fromFile = {
        {1400, u"Gestartet:"}, {1, u"eins"}, {2, u"zw"}};
    // Starts from all defined English texts and subtracts the ones the file supplies. If all three
    // numbers are defined in English, lacking is defined - 3.
    int lacking = defined;
    for (const auto& [n, text] : fromFile) {
        lacking -= english.at(n).empty() ? 0 : 1;
    }
    // FillMissingTexts returns how many numbers it filled, and only numbers that are empty in the
    // table and non-empty in English are counted.
    EXPECT_EQ(FillMissingTexts(table_), lacking);
    for (int n = 0; n < UiTextTable::kSize; ++n) {
        const auto own = fromFile.find(n);
        EXPECT_EQ(table_.at(n), own != fromFile.end() ? own->second : english.at(n)) << n;
    }
    // A complete table lacks nothing.
    EXPECT_EQ(FillMissingTexts(table_), 0);
}

}  // namespace
