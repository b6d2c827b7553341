#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/text/format.h"
#include "platform/text/utf.h"

namespace {

using txt::Format;

TEST(Text, TrimUsesTheCRuntimeSpaceSet) {
    EXPECT_EQ(txt::Trim(u"\t\n\v\f\r \u00A0abc \u00A0\r\n"), u"abc");
    EXPECT_EQ(txt::Trim(u"\u0085x\u0085"), u"\u0085x\u0085");  // NEL is not a C space
    EXPECT_EQ(txt::Trim(u"\u3000x\u2003"), u"x");
    EXPECT_EQ(txt::Trim(u"   "), u"");
    EXPECT_EQ(txt::TrimLeft(u"  a  "), u"a  ");
    EXPECT_EQ(txt::TrimRight(u"  a  "), u"  a");
}

TEST(Text, CasingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(txt::ToUpper(u"abz äöü ß 1"), u"ABZ äöü ß 1");
    EXPECT_EQ(txt::ToLower(u"ABZ ÄÖÜ"), u"abz ÄÖÜ");
}

TEST(Text, ReplaceIsOneLeftToRightPassThatNeverRescans) {
    struct Case {
        std::u16string in, from, to, out;
        int count;
    } cases[] = {
        {u"aaa", u"aa", u"b", u"ba", 1},
        {u"&lt;", u"&", u"&amp;", u"&amp;lt;", 1},
        {u"    ", u"  ", u" ", u"  ", 2},
        {u"abc", u"", u"x", u"abc", 0},
        {u"abab", u"ab", u"abab", u"abababab", 2},
        {u"", u"a", u"b", u"", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.in));
        std::u16string s = c.in;
        EXPECT_EQ(txt::Replace(s, c.from, c.to), c.count);
        EXPECT_EQ(s, c.out);
    }
}

TEST(Text, ToLongFollowsWcstol) {
    struct Case {
        std::u16string in;
        std::int32_t value;
        std::size_t end;
    } cases[] = {
        {u"42", 42, 2},
        {u" \t-7x", -7, 4},
        {u"+15", 15, 3},
        {u"12a4", 12, 2},
        {u"abc", 0, 0},
        {u"-", 0, 0},
        {u"", 0, 0},
        {u"2147483647", INT32_MAX, 10},
        {u"2147483648", INT32_MAX, 10},
        {u"-2147483648", INT32_MIN, 11},
        {u"-99999999999999999999", INT32_MIN, 21},
        {u"\u00A0 8", 8, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.in));
        std::size_t end = 99;
        EXPECT_EQ(txt::ToLong(c.in, &end), c.value);
        EXPECT_EQ(end, c.end);
    }
    EXPECT_EQ(txt::ToLong(u"1F", nullptr, 16), 31);
    EXPECT_EQ(txt::ToLong(u"0x1F", nullptr, 0), 31);
}

TEST(Text, ToULongFollowsWcstoul) {
    EXPECT_EQ(txt::ToULong(u"-1"), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(txt::ToULong(u"-2"), 0xFFFFFFFEu);
    EXPECT_EQ(txt::ToULong(u"4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(txt::ToULong(u"4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(txt::ToULong(u"-4294967296"), 0xFFFFFFFFu);
    EXPECT_EQ(txt::ToULong(u" 42x"), 42u);
    EXPECT_EQ(txt::ToULong(u"x"), 0u);
}

TEST(Text, FormatHandlesTheProgramsFormats) {
    EXPECT_EQ(Format(u"%0.2d:%0.2d:%0.2d %s", 9, 5, 7, u"Run started"), u"09:05:07 Run started");
    EXPECT_EQ(Format(u"%d %s", 3, std::u16string(u"Nachrichten")), u"3 Nachrichten");
    EXPECT_EQ(Format(u"%X", 0xABCDEFu), u"ABCDEF");
    EXPECT_EQ(Format(u"%X", -1), u"FFFFFFFF");
    EXPECT_EQ(Format(u"%lu", 4000000000u), u"4000000000");
    EXPECT_EQ(Format(u"%u", -1), u"4294967295");
    EXPECT_EQ(Format(u"<%s>%d</%s>", u"N", -7, u"N"), u"<N>-7</N>");
    EXPECT_EQ(Format(u"%I64d|%lld", std::int64_t{1} << 40, -3LL), u"1099511627776|-3");
    EXPECT_EQ(Format(u"%5s|%-5s|%.2s", u"ab", u"ab", u"abc"), u"   ab|ab   |ab");
    EXPECT_EQ(Format(u"100%% %c", u'ä'), u"100% ä");
    EXPECT_EQ(Format(u"%.2f", 2.5), u"2.50");
    EXPECT_EQ(Format(u"%02d-%d", 3), u"03-");  // missing argument prints nothing
    EXPECT_EQ(Format(u"%s", u"%d"), u"%d");    // arguments are not formats
}

TEST(Text, Utf8RoundTripAndMalformedInput) {
    const std::u16string s = u"Grüße €\U0001F600";
    EXPECT_EQ(txt::FromUtf8(txt::ToUtf8(s)), s);
    EXPECT_EQ(txt::ToUtf8(u"ä"), "\xC3\xA4");
    EXPECT_EQ(txt::FromUtf8("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(txt::FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(txt::FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");  // truncated
    EXPECT_EQ(txt::ToUtf8(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD");
}

TEST(Text, Utf16LeBytes) {
    EXPECT_EQ(txt::ToUtf16LeBytes(u"ab"), std::string("a\0b\0", 4));
    EXPECT_EQ(txt::FromUtf16LeBytes(std::string("a\0b\0c", 5)), u"ab");
    EXPECT_EQ(txt::FromUtf16LeBytes(txt::ToUtf16LeBytes(u"€")), u"€");
}

}  // namespace
