/*
 * Tests the stored-text helpers. WriteBlobText and ReadBlobText keep text as UTF-16LE bytes; the
 * tag helpers write and read escaped <NAME>value</NAME> elements; HtmlEscape is checked on its
 * own. The cases show that the writer trims text, appends one space and replaces blank text with a
 * marker, while the reader trims, drops an odd trailing byte and maps the marker back to empty
 * text. A randomized test checks that a TagIndex built once over a text answers exactly as the
 * one-shot ReadTag, ReadTagInt and ReadTagULong calls do.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/config/blob_text.h"
#include "core/texts/html_escape.h"
#include "core/texts/tag_text.h"
#include "platform/text/utf.h"

namespace {

// Copies a byte string into a ByteArray so expected encodings compare directly with the writer's
// output.
ByteArray Bytes(const std::string& s) {
    return ByteArray(s.begin(), s.end());
}

TEST(BlobText, StoredBytes) {
    struct Case {
        std::u16string text;
        std::u16string stored;  // as UTF-16 before encoding
    } cases[] = {
        {u"  abc  ", u"abc "},         {u"", u"{{EMPTY}} "}, {u"   ", u"{{EMPTY}} "},
        {u"{{EMPTY}}", u"{{EMPTY}} "}, {u"€ x", u"€ x "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.text));
        // Starting from non-empty bytes checks that WriteBlobText replaces the buffer rather than
        // appending to it.
        ByteArray bytes{1, 2, 3};
        WriteBlobText(c.text, bytes);
        EXPECT_EQ(bytes, Bytes(txt::ToUtf16LeBytes(c.stored)));
    }
    // 'abc' is stored as 'abc ' with each UTF-16 code unit low byte first, so 'a' becomes 0x61
    // 0x00 and the added space becomes 0x20 0x00.
    ByteArray abc;
    WriteBlobText(u"abc", abc);
    EXPECT_EQ(abc, (ByteArray{0x61, 0, 0x62, 0, 0x63, 0, 0x20, 0}));
}

TEST(BlobText, Reading) {
    // In the odd-byte row, three whole code units decode to 'ab ', the lone 0x63 is dropped and
    // the space is trimmed. The marker only matches in its exact case.
    struct Case {
        const char* name;
        ByteArray bytes;
        std::u16string text;
    } cases[] = {
        {"empty array", {}, u""},
        {"one byte", {0x61}, u""},
        {"odd byte ignored", {0x61, 0, 0x62, 0, 0x20, 0, 0x63}, u"ab"},
        {"empty marker", Bytes(txt::ToUtf16LeBytes(u"{{EMPTY}} ")), u""},
        {"trimmed", Bytes(txt::ToUtf16LeBytes(u"\t x \r\n")), u"x"},
        {"marker is case-sensitive", Bytes(txt::ToUtf16LeBytes(u"{{empty}} ")), u"{{empty}}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadBlobText(c.bytes), c.text);
    }
}

TEST(TagText, WritingAndReading) {
    // MakeTag escapes the value and ReadTag unescapes it, so the round trip restores the ampersand
    // and angle brackets.
    const std::u16string subject = MakeTag(u"SUBJECT", u"a<b & c>");
    EXPECT_EQ(subject, u"<SUBJECT>a&lt;b &amp; c&gt;</SUBJECT>");
    EXPECT_EQ(ReadTag(subject, u"SUBJECT"), u"a<b & c>");
    // MakeTag keeps surrounding blanks, while the first table row shows that ReadTag trims them.
    EXPECT_EQ(MakeTag(u"X", u" x "), u"<X> x </X>");
    EXPECT_EQ(MakeTagInt(u"N", -7), u"<N>-7</N>");
    // 4294967295 is the largest 32-bit unsigned value and is written without a sign or overflow.
    EXPECT_EQ(MakeTagULong(u"N", 4294967295u), u"<N>4294967295</N>");

    // The rows show the following. ReadTag takes the first match and needs an exact,
    // case-sensitive name and a closing tag. It unescapes once, so &amp;lt; gives &lt;. It skips a
    // closing tag that comes before the opening one, and it trims the trailing newline.
    struct Case {
        std::u16string tags, name, value;
    } cases[] = {
        {u"<X> x </X>", u"X", u"x"},
        {u"<A>1</A><A>2</A>", u"A", u"1"},
        {u"<AB>1</AB>", u"A", u""},
        {u"<A>1", u"A", u""},
        {u"<subject>x</subject>", u"SUBJECT", u""},
        {u"<A>&amp;lt;</A>", u"A", u"&lt;"},
        {u"</A><A>v</A>", u"A", u"v"},
        {u"<B>q</B><A>\"'\n</A>", u"A", u"\"'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.tags));
        EXPECT_EQ(ReadTag(c.tags, c.name), c.value);
    }
}

TEST(TagText, Numbers) {
    // Leading blanks are skipped and reading stops at the first non-digit; an empty or absent
    // element gives 0.
    EXPECT_EQ(ReadTagInt(u"<N> 42x</N>", u"N"), 42);
    EXPECT_EQ(ReadTagInt(u"<N>-7</N>", u"N"), -7);
    EXPECT_EQ(ReadTagInt(u"<N></N>", u"N"), 0);
    EXPECT_EQ(ReadTagInt(u"<M>5</M>", u"N"), 0);
    // An out-of-range number is expected to clamp to 2147483647 rather than wrap.
    EXPECT_EQ(ReadTagInt(u"<N>99999999999</N>", u"N"), 2147483647);
    // -1 read as unsigned gives 4294967295, the 32-bit wrap of -1.
    EXPECT_EQ(ReadTagULong(u"<N>-1</N>", u"N"), 4294967295u);
    EXPECT_EQ(ReadTagULong(u"<N>17</N>", u"N"), 17u);
}

// The index reads what the plain reads find, on texts where tags nest, repeat, lack
// their closing part or hold white space and escapes.
TEST(TagText, IndexReadsAsThePlainReads) {
    // A fixed seed makes every run generate the same texts, so a failure can be reproduced.
    std::mt19937 random(99);
    // The names include prefixes of one another, a blank and an empty name, to test exact name
    // matching.
    const std::u16string_view names[] = {u"A", u"A1", u"A10", u"B_2", u"a b", u""};
    const std::u16string_view pieces[] = {u" ", u"x", u"7",  u"&lt;", u"&amp;", u"<",
                                          u">", u"/", u"</", u"A",    u"1"};
    for (int round = 0; round < 200000; ++round) {
        std::u16string text;
        // Each text has 0 to 15 parts, and each part is an opening tag, a closing tag or a loose
        // fragment.
        const std::size_t size = random() % 16;
        for (std::size_t i = 0; i < size; ++i) {
            const auto name = names[random() % std::size(names)];
            switch (random() % 3) {
                case 0:
                    text += u"<" + std::u16string(name) + u">";
                    break;
                case 1:
                    text += u"</" + std::u16string(name) + u">";
                    break;
                default:
                    text += pieces[random() % std::size(pieces)];
                    break;
            }
        }
        // The index is built once per text and then queried for every name, including names absent
        // from the text.
        const TagIndex index(text);
        for (const auto name : names) {
            // ASSERT stops the round at the first difference and prints the text and name that
            // produced it.
            ASSERT_EQ(index.Read(name), ReadTag(text, name))
                << txt::ToUtf8(text) << " / " << txt::ToUtf8(name);
            ASSERT_EQ(index.ReadInt(name), ReadTagInt(text, name)) << txt::ToUtf8(text);
            ASSERT_EQ(index.ReadULong(name), ReadTagULong(text, name)) << txt::ToUtf8(text);
        }
    }
}

TEST(HtmlEscape, AmpersandFirst) {
    // Escaping '&lt;' doubles only its ampersand, which is the result of replacing ampersands
    // before the angle brackets; quotes are left unchanged.
    EXPECT_EQ(HtmlEscape(u"a&b<c>"), u"a&amp;b&lt;c&gt;");
    EXPECT_EQ(HtmlEscape(u"&lt;"), u"&amp;lt;");
    EXPECT_EQ(HtmlEscape(u"\"'"), u"\"'");
}

}  // namespace
