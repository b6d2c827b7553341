/*
 * Tests the ini module's reading and writing of profile files: the integer rule of ParseInt, how
 * ReadString and ReadInt find a section and key and shape the value, and how WriteString changes
 * one line while keeping the rest of the file, its line ends, byte order mark, mode and links. The
 * fixture gives each test its own temporary folder and a config.ini path in it that does not exist
 * until a test writes it. Files that are not regular, and writes whose parts could not stay on one
 * line, are refused.
 */
#include "platform/ini/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    // The ini functions take UTF-16 paths.
    std::u16string File() const { return txt::FromUtf8(file_.string()); }

    // Put and Get work on raw bytes, so tests can lay down and compare exact line ends and bytes
    // that are not UTF-8.
    void Put(const std::string& bytes) const { fixtures::WriteFileBytes(file_, bytes); }
    std::string Get() const { return fixtures::ReadFileBytes(file_); }

    // dir_ is declared before file_, so it is constructed first and file_ can use its path.
    fixtures::TempDir dir_{"zv-ini"};
    fs::path file_ = dir_.path() / "config.ini";
};

TEST(IniParseInt, FollowsTheProfileIntegerRule) {
    // Digits follow optional blanks and one sign, and wrap modulo 2^32: "4294967297" is 2^32 + 1
    // and gives 1, and "2147483648" becomes INT32_MIN. Reading stops at the first character that
    // is not a digit of the base, so "102abc" is 102 and "1.5" is 1. "0x", "0o" and "0b" select
    // base 16, 8 and 2, while a bare leading zero stays decimal, so "010" is 10.
    struct Case {
        std::u16string in;
        std::int32_t out;
    } cases[] = {
        {u"1", 1},
        {u"+1", 1},
        {u"-1", -1},
        {u"  \t42", 42},
        {u"42A94967297", 42},
        {u"102abc", 102},
        {u"B4294967297", 0},
        {u"abc", 0},
        {u"", 0},
        {u"-", 0},
        {u"4294967296", 0},
        {u"4294967297", 1},
        {u"-4294967297", -1},
        {u"2147483648", INT32_MIN},
        {u"0x1F", 31},
        {u"0X1F", 0},  // only a lower-case prefix selects a base
        {u"0o17", 15},
        {u"0b101", 5},
        {u"0x", 0},
        {u"-0x10", -16},
        {u"010", 10},
        {u"0", 0},
        {u"1.5", 1},
        {u"- 1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.in));
        EXPECT_EQ(ini::ParseInt(c.in), c.out);
    }
}

TEST_F(IniFileTest, ReadFollowsTheProfileRules) {
    // One file holds every rule at once: a key before any section, blanks and quotes around
    // values, a line without "=", a commented key, a key twice in different case, "=" inside a
    // value, a padded header with trailing text, a repeated section name, and UTF-8.
    Put("; settings\n"
        "orphan=before any section\n"
        "[Config]\n"
        "Name = value with  inner  blanks   \n"
        "quoted=\"  kept blanks  \"\n"
        "single='x'\n"
        "mixed=\"x'\n"
        "lonequote=\"\n"
        "empty=\n"
        "noequals\n"
        ";LANGFILE=commented.lang\n"
        "LANGFILE=english.lang\n"
        "langfile=second.lang\n"
        "a=b=c\n"
        "  [ Window ]  trailing text\n"
        "LEFT=10\n"
        "[CONFIG]\n"
        "later=in a second section of the same name\n"
        "[umlaut]\n"
        "text=Grüße\n");
    // Sections and keys match without regard to case. Values lose their outer blanks; a matching
    // pair of quotes is taken off and the inside kept as it is, while a lone or mismatched quote
    // stays. An empty value is returned as empty, not as the default; of two keys that differ only
    // in case the first wins; the default is trimmed too.
    struct Case {
        std::u16string section, key, def, out;
    } cases[] = {
        {u"CONFIG", u"NAME", u"d", u"value with  inner  blanks"},
        {u"config", u"quoted", u"d", u"  kept blanks  "},
        {u"config", u"single", u"d", u"x"},
        {u"config", u"mixed", u"d", u"\"x'"},
        {u"config", u"lonequote", u"d", u"\""},
        {u"config", u"empty", u"d", u""},
        {u"config", u"noequals", u"d", u"d"},
        {u"config", u"LangFile", u"d", u"english.lang"},
        {u"config", u"a", u"d", u"b=c"},
        {u"config", u"later", u"d", u"d"},  // only the first matching section counts
        {u"config", u"orphan", u"d", u"d"},
        {u"window", u"left", u"d", u"10"},
        {u"Window", u"TOP", u"50", u"50"},
        {u"missing", u"x", u"default  ", u"default"},
        {u"config", u"missing", u"one two ", u"one two"},
        {u"umlaut", u"text", u"", u"Grüße"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.section + u"/" + c.key));
        EXPECT_EQ(ini::ReadString(File(), c.section, c.key, c.def), c.out);
    }
}

TEST_F(IniFileTest, ReadIntUsesTheDefaultOnlyForAMissingOrEmptyValue) {
    // A byte order mark and CR LF line ends are read like plain LF lines.
    Put("\xEF\xBB\xBF[CONFIG]\r\nTIMER=15\r\nEMPTY=\r\nTEXT=abc\r\nNEG=-5\r\nQ=\"7\"\r\n");
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"timer", 0), 15);
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"empty", 9), 9);
    // A value that is present but is no number gives 0, not the default.
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"text", 9), 0);
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"neg", 9), -5);
    // The quotes come off before the number is read.
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"q", 9), 7);
    EXPECT_EQ(ini::ReadInt(File(), u"config", u"none", 9), 9);
    // A file that cannot be opened gives the default.
    EXPECT_EQ(ini::ReadInt(u"/nonexistent/zv/config.ini", u"config", u"timer", -3), -3);
}

TEST_F(IniFileTest, FirstWriteCreatesTheFile) {
    ASSERT_FALSE(fs::exists(file_));
    EXPECT_TRUE(ini::WriteString(File(), u"CONFIG", u"DATA", u"/srv/data/"));
    EXPECT_TRUE(ini::WriteString(File(), u"WINDOW", u"TOP", u"10"));
    // New sections are appended in the order written, with LF line ends and no blanks around "=".
    EXPECT_EQ(Get(), "[CONFIG]\nDATA=/srv/data/\n[WINDOW]\nTOP=10\n");
    EXPECT_EQ(ini::ReadString(File(), u"config", u"data", u""), u"/srv/data/");
    // Readable by its owner only.
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The folder itself is not created.
    EXPECT_FALSE(ini::WriteString(txt::FromUtf8((dir_.path() / "no" / "config.ini").string()), u"A",
                                  u"B", u"C"));
}

TEST_F(IniFileTest, WriteKeepsEveryOtherLine) {
    // Bytes that are not UTF-8 (typed in a Latin-1 editor) stay as they were.
    Put("# written by hand, J\xFCrgen\n"
        "[Config]\n"
        "; the language\n"
        "LangFile = deutsch.lang\n"
        "TIMER=5\n"
        "\n"
        "[Other]\n"
        "keep=this\n"
        "path=/home/j\xFCrgen/\xE9\xE8\n");
    // An existing key is rewritten in the file's own spelling (LangFile), without the blanks
    // around "=".
    EXPECT_TRUE(ini::WriteString(File(), u"CONFIG", u"LANGFILE", u"english.lang"));
    // A new key goes after the section's last key line, before the blank line that ends the
    // section.
    EXPECT_TRUE(ini::WriteString(File(), u"CONFIG", u"DATEFORMAT", u"US"));
    // The value is stored with its blanks; reading it back trims them, as the check below shows.
    EXPECT_TRUE(ini::WriteString(File(), u"other", u"new", u"  spaced  "));
    // A section that is not in the file is added at the end, named as given.
    EXPECT_TRUE(ini::WriteString(File(), u"WINDOW", u"LEFT", u"-8"));
    EXPECT_EQ(Get(),
              "# written by hand, J\xFCrgen\n"
              "[Config]\n"
              "; the language\n"
              "LangFile=english.lang\n"
              "TIMER=5\n"
              "DATEFORMAT=US\n"
              "\n"
              "[Other]\n"
              "keep=this\n"
              "path=/home/j\xFCrgen/\xE9\xE8\n"
              "new=  spaced  \n"
              "[WINDOW]\n"
              "LEFT=-8\n");
    EXPECT_EQ(ini::ReadString(File(), u"other", u"new", u""), u"spaced");
    EXPECT_EQ(ini::ReadInt(File(), u"window", u"left", 0), -8);
}

TEST_F(IniFileTest, WriteKeepsLineEndsByteOrderMarkAndMode) {
    Put("\xEF\xBB\xBF[CONFIG]\r\nTIMER=5\r\n");
    ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
    // Section and key match regardless of case, so the TIMER line is changed in place.
    EXPECT_TRUE(ini::WriteString(File(), u"config", u"timer", u"10"));
    // The new DATA line takes the file's CR LF ending.
    EXPECT_TRUE(ini::WriteString(File(), u"config", u"DATA", u"/d/"));
    EXPECT_EQ(Get(), "\xEF\xBB\xBF[CONFIG]\r\nTIMER=10\r\nDATA=/d/\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The mode the file had before the writes is kept.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing but the file is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, WriteThroughALinkChangesTheLinkedFile) {
    const fs::path real = dir_.path() / "real.ini";
    std::ofstream(real) << "[A]\nk=1\n";
    fs::create_symlink(real, file_);
    // The write changes the file the link points at; the link itself stays a link.
    EXPECT_TRUE(ini::WriteString(File(), u"A", u"k", u"2"));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(ini::ReadString(txt::FromUtf8(real.string()), u"A", u"k", u""), u"2");
}

// A FIFO or a device in the file's place is never opened for reading: a FIFO without a
// writer would keep the read waiting, a device would never end.
TEST_F(IniFileTest, AFileThatIsNotARegularFileReadsAsUnreadable) {
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    EXPECT_EQ(ini::ReadString(File(), u"CONFIG", u"DATA", u"none"), u"none");
    EXPECT_FALSE(ini::ReadOutline(File()).has_value());
    fs::remove(file_);
    // A link to a device is judged by what it points at, so it is refused too.
    fs::create_symlink("/dev/zero", file_);
    EXPECT_FALSE(ini::ReadOutline(File()).has_value());
}

TEST_F(IniFileTest, WriteRefusesWhatCannotBeStoredInALine) {
    Put("[CONFIG]\nDATA=/old/\n");
    // A line break in a value would add a line of its own, here a LANGFILE key; "=" or brackets in
    // a key, an empty key or section, and a line break in a section name cannot be stored in one
    // line either.
    struct Case {
        std::u16string section, key, value;
    } cases[] = {
        {u"CONFIG", u"DATA", u"/new/\nLANGFILE=evil.lang"},
        {u"CONFIG", u"DATA", u"/new/\r"},
        {u"CONFIG", u"DA=TA", u"x"},
        {u"CONFIG", u"[X]", u"x"},
        {u"CONFIG", u"", u"x"},
        {u"", u"DATA", u"x"},
        {u"CON\nFIG", u"DATA", u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.section + u"/" + c.key + u"=" + c.value));
        EXPECT_FALSE(ini::WriteString(File(), c.section, c.key, c.value));
    }
    // Every refused write leaves the file byte for byte as it was.
    EXPECT_EQ(Get(), "[CONFIG]\nDATA=/old/\n");
}

}  // namespace
