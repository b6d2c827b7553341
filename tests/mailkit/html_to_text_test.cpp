/*
 * Tests mailkit::HtmlToText, which turns HTML text into plain text. The tests cover a table of
 * rules for tags, entities, white space, line breaks and left-out content; a randomised comparison
 * with detail::HtmlToTextParsingStyles; line wrapping; and very deep or long input. The options
 * are given as {4096}, {9}, {20} or {0}, and the wrapping tests show that this value works as the
 * wrap width: 0 leaves lines whole, while the default options break a 1001-character line. Each
 * case compares the whole output string.
 */
#include "platform/mailkit/html_to_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace {

// name appears in SCOPED_TRACE on failure; html is the input and text the expected output.
struct Case {
    const char* name;
    std::u16string html;
    std::u16string text;
};

// A width of 4096 keeps wrapping out of these cases, so only the conversion rules are tested.
TEST(HtmlToText, Rules) {
    // Worked examples from the table: "a <br> b" gives "a\nb" because a blank next to a break is
    // dropped, while "a&nbsp;&nbsp;b" keeps both spaces because &nbsp; blanks do not collapse. An
    // unknown entity such as &nosuch; passes through unchanged, and a lone trailing < stays as
    // text.
    const Case cases[] = {
        {"tags dropped, inline text joined", u"<b>bold</b> <i>it</i><span>x</span>y", u"bold itxy"},
        {"scripts, styles and the head left out",
         u"<html><head><title>T</title><style>p{color:red}</style></head><body>a<script>"
         u"var s = '<b>no</b>';</script>b<style>.x{}</style>c</body></html>",
         u"abc"},
        {"comments left out", u"a<!-- hidden <b>x</b> -->b", u"ab"},
        {"entities", u"a &amp; b &lt;c&gt; &quot;q&quot; &eacute; &#8364; &#x41;&euro;",
         u"a & b <c> \"q\" é € A€"},
        {"no-break spaces are blanks that do not collapse", u"a&nbsp;&nbsp;b", u"a  b"},
        {"white space collapses", u"  a \n\t  b\r\n c  ", u"a b c"},
        {"br breaks the line", u"a<br>b<br/><BR>c", u"a\nb\n\nc"},
        {"blank before a break dropped", u"a <br> b", u"a\nb"},
        {"flattened body as the extraction gives it",
         u"<html><body><br>Name: Alice<br>Qty: 3 <br> Price:  9.50<br></body></html>",
         u"Name: Alice\nQty: 3\nPrice: 9.50"},
        {"paragraphs and blocks start lines", u"<div>one</div><p>two</p><h1>three</h1>four",
         u"one\ntwo\nthree\nfour"},
        {"table rows are lines, cells separated by one blank",
         u"<table><tR><tD>1</td><td> 2 </td></tr><tr><th>3</th><td>4</td></tr></table>after",
         u"1 2\n3 4\nafter"},
        {"lists: one item per line", u"Items:<ul><li>one</li><li>two<ol><li>a</li></ol></li></ul>",
         u"Items:\none\ntwo\na"},
        {"preformatted text keeps its white space", u"x<pre>  a  b\r\n\tc</pre>y",
         u"x\n  a  b\n\tc\ny"},
        {"images and their alt text dropped", u"<img src=\"cid:x\" alt=\"Logo\">", u""},
        {"links keep their text only", u"<a href=\"http://example.com/\">site</a>", u"site"},
        {"malformed markup", u"<div><p>unclosed <b>bold</p></i>text<", u"unclosed bold\ntext<"},
        {"unknown entity stays", u"a &nosuch; b", u"a &nosuch; b"},
        {"document charset ignored", u"<meta charset=\"iso-8859-1\"><p>Grüße €</p>", u"Grüße €"},
        {"text before <html> stays on its line", u"Order 123 <html><body>Total: 5</body></html>",
         u"Order 123 Total: 5"},
        {"text between head and body stays on its line",
         u"<html><head><title>T</title><style>p{}</style></head>Between <body>Total</body></html>",
         u"Between Total"},
        {"text after the document's end", u"<html><body>A</body></html> B", u"A B"},
        {"empty", u"", u""},
        // The parser also ends a comment at "--!>": what follows is a tag, not a comment.
        {"comment ended by --!>",
         u"<p>Customer: Anna Berger</p><!-- note --!><span title=\"--><style>\">Order number: "
         u"102</style></span>",
         u"Customer: Anna Berger\nOrder number: 102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mailkit::HtmlToText(c.html, {4096}), c.text);
    }
}

// Style text is left out before the parse; the result must be that of parsing it. Random
// documents from pieces that start, end or quote markup around style elements.
TEST(HtmlToText, LeavingOutStyleTextChangesNothing) {
    // Names about the length at which the parser stops reading a name.
    const std::u16string a99(99, u'a');
    // Each long name is followed by a quoted value holding '>'. Where the tag ends therefore
    // depends on whether the parser reads the name to its end or stops early; 99 and 100 'a's,
    // with their suffixes, probe lengths around that point.
    const std::u16string a100(100, u'a');
    const std::u16string longNames[] = {
        u"<span " + a100 + u"-=\"x>\">", u"<span " + a99 + u"-=\"x>\">",
        u"<" + a100 + u"-=\"x>\">",      u"<" + a99 + u"b c=\"x>\">",
        u"<" + a100 + u"a c=\"x>\">",    u"<style " + a100 + u"1='>'>",
        u"<p " + a100 + u"a>",
    };
    // Unmatched openers, closers, quotes and comment fragments, so the even rounds produce
    // documents whose markup is often left open.
    const std::u16string_view pieces[] = {
        longNames[0],
        longNames[1],
        longNames[2],
        longNames[3],
        longNames[4],
        longNames[5],
        longNames[6],
        u"<!-- x --!>",
        u"--!>",
        u" --",
        u"!",
        u"-",
        u"<!----!>",
        u"<style>",
        u"<STYLE type=\"text/css\">",
        u"<style/>",
        u"<style a='>'>",
        u"<style ",
        u"</style>",
        u"</STYLE >",
        u"</style",
        u"<!-- ",
        u" -->",
        u"<?x ",
        u"<!DOCTYPE html ",
        u"<script>",
        u"</script>",
        u"<p>",
        u"</p>",
        u"<a title=\"",
        u"\">",
        u"'",
        u"\"",
        u">",
        u"<",
        u"/",
        u"abc",
        u" ",
        u"x > y",
        u"&amp;",
        u".c{color:red}",
        u"\r",
        u"<td>",
        u"<pre>",
        u"<br>",
        u"<stylex>",
        u"<body>",
        u"\u00e9",
        u"<style\r>",
        u"</scriptx>",
        u"<br/>",
        u"<body/>",
        u"<a b=c>",
        u"<a b= 'x>y'>",
        u"</a x>",
        u"<!-->",
        u"<!--->",
        u"&lt;",
        u"<3",
        u"< ",
        u"</ ",
        u"=",
        u"<STYLE a=\"x\" b>",
        u"</Style>",
        u"<!DOCTYPE \"a>\">",
        u"</styles>",
        u"<style\t>",
        u"<b\n c>",
        u"div > p {}",
    };
    // Mostly markup that is followed to its end, style and script elements closed, so that
    // style text is left out often.
    const std::u16string_view plain[] = {
        u"<!-- x > <style>y -->",
        u"<!-- x --!>",
        u"<!-- a -- b ---!>",
        longNames[1],
        u"<!DOCTYPE html PUBLIC \"-//W3C//DTD\">",
        u"<p class='a>b'>",
        u"</p>",
        u"<td x=1 y = \"2\">",
        u"text ",
        u"&nbsp;",
        u"<br/>",
        u"</a>",
        u"\r\n",
        u"<b>",
        u"<a title=\"<style>x</style>\">",
    };
    // Each opener is later closed by its own kind. The third opener hides a '>' inside a quoted
    // attribute.
    const std::u16string_view opening[] = {u"<style>", u"<style type=\"text/css\">",
                                           u"<STYLE media='a>b'>", u"<script>"};
    // Content placed inside a style or script element, including markup and quotes that must not
    // end the element.
    const std::u16string_view inside[] = {
        u"a { font: \"Arial\" } ", u"div > p", u"'", u"\r\n", u"<b>", u"</b>"};
    // The fixed seed 5 makes the 40000 documents the same on every run, so a failure can be
    // replayed.
    std::mt19937 random(5);
    // pick returns the list element at the next random value modulo the list length.
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 40000; ++round) {
        std::u16string html;
        // Each document has 1 to 24 pieces.
        const std::size_t count = 1 + random() % 24;
        for (std::size_t i = 0; i < count; ++i) {
            // Even rounds draw only from pieces. Odd rounds take a plain piece two times in three,
            // and otherwise a whole style or script element holding 0 to 3 inside pieces.
            if (round % 2 == 0) {
                html += pick(pieces);
            } else if (random() % 3 != 0) {
                html += pick(plain);
            } else {
                const std::u16string_view open = pick(opening);
                html += open;
                for (std::size_t k = random() % 4; k > 0; --k) {
                    html += pick(inside);
                }
                // Script elements end with </script>. Style elements end with </style>, or half
                // the time with </STYLE\t>, which tests an upper-case end tag with a tab before
                // '>'.
                html += open == u"<script>" ? u"</script>"
                        : random() % 2      ? u"</style>"
                                            : u"</STYLE\t>";
            }
        }
        // Width 0 or 20 is picked per round, so the two paths are compared both with and without
        // wrapping.
        const mailkit::HtmlToTextOptions options{random() % 2 == 0 ? 0 : 20};
        // On failure the document is printed with each UTF-16 unit narrowed to a char.
        ASSERT_EQ(mailkit::HtmlToText(html, options),
                  mailkit::detail::HtmlToTextParsingStyles(html, options))
            << std::string(html.begin(), html.end());
    }
}

TEST(HtmlToText, WrapsAtBlanks) {
    const Case cases[] = {
        {"fits", u"aaaa bbbb", u"aaaa bbbb"},
        {"breaks at the last blank", u"aaaa bbbb cccc dd", u"aaaa bbbb\ncccc dd"},
        {"long word kept whole", u"a bbbbbbbbbbbbbbb c", u"a\nbbbbbbbbbbbbbbb\nc"},
        {"existing breaks restart the count", u"aaaa bbbb<br>cccc dddd", u"aaaa bbbb\ncccc dddd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mailkit::HtmlToText(c.html, {9}), c.text);
    }
    const std::u16string longLine(500, u'x');
    const std::u16string words = longLine + u" " + longLine;
    // Width 0 leaves the 1001-character line whole; the default options break it at its only
    // blank.
    EXPECT_EQ(mailkit::HtmlToText(words, {0}), words);
    EXPECT_EQ(mailkit::HtmlToText(words), longLine + u"\n" + longLine);
}

TEST(HtmlToText, DeepAndLargeInput) {
    std::u16string deep;
    // 100000 unclosed div and span pairs leave 200000 elements open, and the single text character
    // must still come through.
    for (int i = 0; i < 100000; ++i) {
        deep += u"<div><span>";
    }
    deep += u"x";
    EXPECT_EQ(mailkit::HtmlToText(deep), u"x");

    std::u16string many;
    for (int i = 0; i < 20000; ++i) {
        many += u"<p>line</p>";
    }
    const auto text = mailkit::HtmlToText(many, {4096});
    // Each <p> gives the 4-character line "line". 20000 lines joined by 19999 newlines make
    // 20000*5 - 1 = 99999 characters, with no break before the first line or after the last.
    EXPECT_EQ(text.size(), 20000u * 5 - 1);
}

}  // namespace
