#include "platform/mailkit/html_to_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::u16string html;
    std::u16string text;
};

TEST(HtmlToText, Rules) {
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mailkit::HtmlToText(c.html, {4096}), c.text);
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
    EXPECT_EQ(mailkit::HtmlToText(words, {0}), words);
    EXPECT_EQ(mailkit::HtmlToText(words), longLine + u"\n" + longLine);
}

TEST(HtmlToText, DeepAndLargeInput) {
    std::u16string deep;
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
    EXPECT_EQ(text.size(), 20000u * 5 - 1);
}

}  // namespace
