/*
 * CollapseBlankRuns and FlattenHtmlLine are checked against reference functions that chain plain
 * whole-string replace passes in a fixed order, first on hand-picked cases and then on a million
 * random strings each. The cases show how each replace pass works: it goes left to right, shortens
 * what it matches, and never looks again at what it has just written. Because of this, the order
 * of passes and the number of rounds change the result. Shown escapes line feeds, carriage returns
 * and tabs, so failure output stays on one line. The random tests use fixed seeds, so a failing
 * input comes back on every run.
 */
#include "extract/message_text_passes.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/text/text.h"
#include "tests/extract/extract_support.h"

namespace {

using extract_test::U8;

// Runs one whole-string pass, so each reference function reads as a list of passes.
void Pass(std::u16string& s, std::u16string_view from, std::u16string_view to) {
    txt::Replace(s, from, to);
}

// The flattening as plain replace passes, one after another.
std::u16string FlattenReference(std::u16string b) {
    // CR LF goes first, so a Windows line end becomes one blank and not two.
    Pass(b, u"\r\n", u"\n");
    Pass(b, u"\n", u" ");
    Pass(b, u"\t", u" ");
    // Only these case forms are folded, so a form such as "<tD" stays as it is.
    static constexpr std::u16string_view kFold[][2] = {
        {u"<P", u"<p"},     {u"<Tr", u"<tr"},         {u"<TR", u"<tr"},
        {u"<Td", u"<td"},   {u"<TD", u"<td"},         {u"<Th", u"<th"},
        {u"<TH", u"<th"},   {u"<Table", u"<table"},   {u"<TABLE", u"<table"},
        {u"</P", u"</p"},   {u"</Tr", u"</tr"},       {u"</TR", u"</tr"},
        {u"</Td", u"</td"}, {u"</TD", u"</td"},       {u"</Th", u"</th"},
        {u"</TH", u"</th"}, {u"</Table", u"</table"}, {u"</TABLE", u"</table"},
    };
    for (const auto& f : kFold) {
        Pass(b, f[0], f[1]);
    }
    // This runs after the folding, so it sees every listed form. It also matches "<track", which
    // the cases expect to become "<br><track".
    Pass(b, u"<tr", u"<br><tr");
    Pass(b, u"</table", u"<br></table");
    // The "</p>" just before a cell end is dropped before the blanks are put in front of the
    // cells.
    Pass(b, u"</p></td>", u"</td>");
    // This also puts a blank before "<thead": "<THEAD>" first folds to "<thEAD>" and then becomes
    // " <thEAD>".
    Pass(b, u"<td", u" <td");
    Pass(b, u"<th", u" <th");
    return b;
}

// The collapse as plain replace passes: CR LF and tabs, then two rounds.
std::u16string CollapseReference(std::u16string s) {
    Pass(s, u"\r\n", u"\n");
    Pass(s, u"\t", u" ");
    // A single round leaves part of long runs behind, so the passes run twice. The 128 and 129
    // line feed cases depend on exactly two rounds.
    for (int round = 0; round < 2; ++round) {
        Pass(s, u"     ", u" ");
        Pass(s, u"    ", u" ");
        Pass(s, u"   ", u" ");
        Pass(s, u"  ", u" ");
        // A pass does not look at its own output, so one pass over three blanks leaves two. The
        // repeated pass takes those two.
        Pass(s, u"  ", u" ");
        // Blanks next to a line feed go only after the blank runs are shortened, so "a \r\n b"
        // ends as "a\nb".
        Pass(s, u" \n", u"\n");
        Pass(s, u"\n ", u"\n");
        Pass(s, u"\n\n\n\n\n", u"\n\n");
        Pass(s, u"\n\n\n\n", u"\n\n");
        Pass(s, u"\n\n\n", u"\n\n");
        // This is repeated for the same reason as the two-blank pass: four line feeds become three
        // after one pass.
        Pass(s, u"\n\n\n", u"\n\n");
    }
    return s;
}

// Converts to UTF-8 before escaping, so non-ASCII text prints readably and control characters stay
// visible in messages.
std::string Shown(const std::u16string& s) {
    std::string out;
    for (const char c : U8(s)) {
        out += c == '\n'   ? std::string("\\n")
               : c == '\r' ? std::string("\\r")
               : c == '\t' ? std::string("\\t")
                           : std::string(1, c);
    }
    return out;
}

TEST(CollapseBlankRuns, Cases) {
    const struct {
        std::u16string_view text;
        std::u16string_view out;
    } cases[] = {
        {u"", u""},
        {u"a  b", u"a b"},
        {u"a \t b", u"a b"},
        {u"a      b", u"a b"},  // six blanks: two after the five-blank pass, then one
        {u"a \r\n b", u"a\nb"},
        {u"a\n\n\n\nb", u"a\n\nb"},
        {u"a\n \n \n b", u"a\n\nb"},
        {u"a\rb \r", u"a\rb \r"},      // a lone CR stays, and so does the blank before it
        {u"a\r\r\n\nb", u"a\r\n\nb"},  // CR LF is replaced once, never again
        {u"  lead and trail  ", u" lead and trail "},
    };
    // Both sides go through Shown, so a mismatch prints escaped text instead of raw line breaks.
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(msgtext::CollapseBlankRuns(c.text)), Shown(std::u16string(c.out)))
            << Shown(std::u16string(c.text));
    }
    // 128 line feeds become two, 129 keep three.
    for (const auto& [n, left] : {std::pair{128, 2}, std::pair{129, 3}}) {
        // For 128 line feeds, round one goes 128, 53, 27, 18, 12 and round two goes 12, 6, 4, 3,
        // 2. For 129 the counts end 5, 4, 3, which leaves three.
        const std::u16string text =
            u"a" + std::u16string(static_cast<std::size_t>(n), u'\n') + u"b";
        EXPECT_EQ(msgtext::CollapseBlankRuns(text),
                  u"a" + std::u16string(static_cast<std::size_t>(left), u'\n') + u"b")
            << n;
    }
}

TEST(CollapseBlankRuns, SameAsThePassesOneAfterAnother) {
    std::mt19937 random(4711);
    const std::u16string_view pieces[] = {u" ", u"\n", u"\t", u"\r", u"\r\n", u"x", u" \n", u"\n "};
    for (int round = 0; round < 1000000; ++round) {
        std::u16string text;
        // At most 31 pieces. Together with the long runs, this covers short strings and runs of
        // several hundred characters.
        const std::size_t size = random() % 32;
        for (std::size_t i = 0; i < size; ++i) {
            // Now and then a long run of blanks or line feeds.
            if (random() % 16 == 0) {
                // Up to 299 copies of one character, to reach runs longer than the two rounds can
                // shorten fully.
                text.append(random() % 300, random() % 2 == 0 ? u' ' : u'\n');
            } else {
                text += pieces[random() % std::size(pieces)];
            }
        }
        // The first mismatch ends the test and reports the input, so one bad case does not flood
        // the log.
        const std::u16string expected = CollapseReference(text);
        const std::u16string got = msgtext::CollapseBlankRuns(text);
        if (got != expected) {
            FAIL() << "text '" << Shown(text) << "': got '" << Shown(got) << "', expected '"
                   << Shown(expected) << "'";
        }
    }
}

// The first case shows the whole chain: folding, "<br>" before rows and before the table end, and
// a blank before each cell.
TEST(FlattenHtmlLine, Cases) {
    const struct {
        std::u16string_view html;
        std::u16string_view out;
    } cases[] = {
        {u"<TABLE><TR><TD>a</TD><Td>b</Td></TR></TABLE>",
         u"<table><br><tr> <td>a</td> <td>b</td></tr><br></table>"},
        {u"<td><P>x</P></TD>", u" <td><p>x</td>"},
        {u"<tD>x</tD>", u"<tD>x</tD>"},  // other case forms stay
        {u"a\r\nb\nc\td\re", u"a b c d\re"},
        {u"<THEAD><Track>", u" <thEAD><br><track>"},
    };
    // The input goes into the failure message, so the case that failed can be found.
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(msgtext::FlattenHtmlLine(c.html)), Shown(std::u16string(c.out)))
            << Shown(std::u16string(c.html));
    }
}

TEST(FlattenHtmlLine, SameAsThePassesOneAfterAnother) {
    std::mt19937 random(1234);
    // Pieces of the tags that the passes fold and rewrite, so that they meet in every way.
    const std::u16string_view pieces[] = {
        u"<",    u"/",    u">",     u"p",     u"P",    u"t",    u"T",      u"r",      u"R",  u"d",
        u"D",    u"h",    u"H",     u"a",     u"able", u"ABLE", u"\r",     u"\n",     u"\t", u" ",
        u"</p>", u"</P>", u"</td>", u"</TD>", u"<TR",  u"<Td",  u"<TABLE", u"<Table", u"x"};
    for (int round = 0; round < 1000000; ++round) {
        std::u16string text;
        const std::size_t size = random() % 24;
        for (std::size_t i = 0; i < size; ++i) {
            // The pieces join into tag fragments at random, so folds and rewrites can overlap in
            // any order.
            text += pieces[random() % std::size(pieces)];
        }
        const std::u16string expected = FlattenReference(text);
        const std::u16string got = msgtext::FlattenHtmlLine(text);
        if (got != expected) {
            FAIL() << "html '" << Shown(text) << "': got '" << Shown(got) << "', expected '"
                   << Shown(expected) << "'";
        }
    }
}

}  // namespace
