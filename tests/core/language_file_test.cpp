#include "core/texts/language_file.h"

#include <gtest/gtest.h>

#include "core/texts/ui_text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

namespace {

std::string Utf16File(const std::u16string& text) {
    return "\xFF\xFE" + txt::ToUtf16LeBytes(text);
}

class LanguageFileTest : public ::testing::Test {
  protected:
    // Loads `content` (already encoded) into a fresh table.
    bool Load(const std::string& bytes) {
        const auto file = dir_.path() / "test.lang";
        fixtures::WriteFileBytes(file, bytes);
        return LoadLanguageFile(table_, txt::FromUtf8(file.string()));
    }
    bool LoadText(const std::u16string& text) { return Load(Utf16File(text)); }

    fixtures::TempDir dir_;
    UiTextTable table_;
};

TEST_F(LanguageFileTest, LineRules) {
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadText(c.file));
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
        ASSERT_TRUE(LoadText(u"0100=" + c.text + u"\r\n"));
        EXPECT_EQ(table_.at(100), c.expected);
    }
}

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
    ASSERT_TRUE(LoadText(u"0002=" + longText + u"0003=tail\r\n"));
    EXPECT_EQ(table_.at(2), longText);
    EXPECT_EQ(table_.at(3), u"tail");
}

TEST_F(LanguageFileTest, ReloadEmptiesAndMissingFileFails) {
    ASSERT_TRUE(LoadText(u"0005=five\r\n"));
    EXPECT_EQ(table_.at(5), u"five");
    ASSERT_TRUE(LoadText(u"0006=six\r\n"));
    EXPECT_EQ(table_.at(5), u"");
    EXPECT_FALSE(LoadLanguageFile(table_, u"/nonexistent/dir/english.lang"));
    EXPECT_EQ(table_.at(6), u"");
}

}  // namespace
