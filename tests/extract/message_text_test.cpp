/*
 * BuildMessageText turns a parsed email into a block of "Name: value" header lines, a blank line,
 * and then the body between FULL-MESSAGE-START and FULL-MESSAGE-END. These tests check that text,
 * and also RemoveTag and the removal of style sheets done before HTML conversion. LoadEml reads
 * fixture messages from tests/extract/data. HtmlBodyText wraps an HTML snippet in a minimal
 * message and cuts out just the body. Tests that print dates fix the time zone with a POSIX TZ
 * string, so local and UTC header times do not depend on the machine. The random tests compare
 * against plain reference loops with fixed seeds.
 */
#include "extract/message_text.h"

#include <gtest/gtest.h>

#include <random>

#include "core/state/app_state.h"
#include "extract/field_context.h"
#include "extract/value_extraction.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/html_to_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

using extract_test::U8;

// Throws with the file name when parsing fails, so a broken fixture names itself instead of the
// test reading an empty result.
mailkit::Email LoadEml(const std::string& name) {
    const std::string bytes =
        fixtures::ReadFileBytes(std::string(ZV_SOURCE_DIR) + "/tests/extract/data/" + name);
    auto email = mailkit::Email::FromMime(bytes);
    if (!email) {
        throw std::runtime_error("cannot parse " + name);
    }
    return *email;
}

// Central European time without the system's zone files.
constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST(MessageText, PlainMessage) {
    // Holds the CET zone for the whole test. The header's 14:30 local time on 5 March is one hour
    // ahead of UTC, which gives the 13:30 UTC lines.
    const fixtures::ScopedTimeZone tz(kCet);
    CAppState state;
    // Joined with the relative path passed below, this gives EML-Save-Path
    // "/data/eml/2021-03-05/ab.eml". The trailing slash keeps the two parts apart.
    state.emlFolder = u"/data/eml/";
    const mailkit::Email email = LoadEml("plain.eml");
    // Fields with no value still appear with nothing after the colon, the CC and In-Reply-To lines
    // here. The text ends right after FULL-MESSAGE-END with no line feed.
    EXPECT_EQ(U8(BuildMessageText(state, &email, u"2021-03-05/ab.eml")),
              "Header-From-Line: John Smith <john.smith@example.com>\n"
              "Header-From-Name: John Smith\n"
              "Header-From-Address: john.smith@example.com\n"
              "Header-From-Domain: example.com\n"
              "Header-To-Line: Orders <orders@shop.example>\n"
              "Header-CC-Line:\n"
              "Header-Reply-To: replies@example.com\n"
              "Header-Date: 05.03.2021 14:30:00\n"
              "Header-Date-Date: 05.03.2021\n"
              "Header-Date-Time: 14:30:00\n"
              "UTC-Header-Date: 05.03.2021 13:30:00\n"
              "UTC-Header-Date-Date: 05.03.2021\n"
              "UTC-Header-Date-Time: 13:30:00\n"
              "Header-Subject: Order 4711\n"
              "Header-Message-ID: <4711@example.com>\n"
              "Header-In-Reply-To:\n"
              "Header-X-Mailer: Tester 1.0\n"
              "Body-Source-Format: TEXT\n"
              "EML-Folder-Path: 2021-03-05/ab.eml\n"
              "EML-Save-Path: /data/eml/2021-03-05/ab.eml\n"
              "\n"
              "FULL-MESSAGE-START\n"
              "\n"
              "Order: 4711 for Mr. Smith\n"
              "Name: John Smith\n"
              "\n"
              "Total: 1.234,50 EUR\n"
              "City: K\xc3\xb6ln\n"
              "\n"
              "FULL-MESSAGE-END");
}

TEST(MessageText, UsDateOrderAndNoEmlCopy) {
    const fixtures::ScopedTimeZone tz(kCet);
    CAppState state;
    // Switches every date line to month/day/year, both the local and the UTC ones.
    state.usDateOrder = true;
    state.emlFolder = u"/data/eml/";
    const mailkit::Email email = LoadEml("plain.eml");
    // An empty path leaves both EML path lines empty, even though emlFolder is set.
    const std::string text = U8(BuildMessageText(state, &email, u""));
    EXPECT_NE(text.find("\nHeader-Date: 03/05/2021 14:30:00\nHeader-Date-Date: 03/05/2021\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nUTC-Header-Date: 03/05/2021 13:30:00\n"), std::string::npos);
    // The two path lines must be adjacent and empty, which also shows their order.
    EXPECT_NE(text.find("\nEML-Folder-Path:\nEML-Save-Path:\n"), std::string::npos);
}

TEST(MessageText, HtmlTableRowsBecomeLines) {
    const fixtures::ScopedTimeZone tz(kCet);
    CAppState state;
    const mailkit::Email email = LoadEml("html_table.eml");
    // No time zone or folder setting is needed for these checks beyond the Header-Date line, which
    // still uses the CET zone set above.
    const std::string text = U8(BuildMessageText(state, &email, u""));
    EXPECT_NE(text.find("\nBody-Source-Format: HTML\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nHeader-Subject: Bestellung f\xc3\xbcr K\xc3\xb6ln\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nHeader-From-Address: noreply@shop.example\nHeader-From-Domain: "
                        "shop.example\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nHeader-CC-Line: audit@shop.example\n"), std::string::npos);
    EXPECT_NE(text.find("\nHeader-Date: 01.06.2021 10:05:09\n"), std::string::npos);
    EXPECT_NE(text.find("\nDear customer,\n"), std::string::npos) << text;
    // Table cells end up separated by single blanks on one line per row, after the header row.
    EXPECT_NE(text.find("\nItem Qty Price\nPen 2 1,50 \xe2\x82\xac"), std::string::npos) << text;
    EXPECT_NE(text.find("Thanks & bye\n\nFULL-MESSAGE-END"), std::string::npos) << text;
}

// The body part of the extraction text of a message with this HTML body.
std::string HtmlBodyText(const std::string& html) {
    // Default state: no folder, day-first dates. Only the body matters here.
    CAppState state;
    const auto email = mailkit::Email::FromMime(
        "Subject: s\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n");
    // The caller must give HTML that FromMime accepts. The result is dereferenced without a check.
    const std::string text = U8(BuildMessageText(state, &*email, u""));
    const std::size_t start = text.find("FULL-MESSAGE-START\n\n");
    const std::size_t end = text.find("\n\nFULL-MESSAGE-END");
    // If either marker is missing, the whole text is returned, so the failing EXPECT_EQ shows what
    // was built.
    if (start == std::string::npos || end == std::string::npos) {
        return text;
    }
    // 20 is the length of "FULL-MESSAGE-START\n\n". The length cuts just before the "\n\n" that
    // comes before the end marker.
    return text.substr(start + 20, end - start - 20);
}

TEST(MessageText, HtmlBreaksLinesWhereTheMessageDoes) {
    struct Case {
        const char* name;
        const char* html;
        const char* body;
    };
    // Text before the html or body tag joins the body on one line. The end of a table, nested or
    // not, starts a new line. A table at the very end adds no empty line.
    const Case cases[] = {
        {"text before <html>", "Order 4711 <html><body>Total: 5</body></html>",
         "Order 4711 Total: 5"},
        {"text before <body>",
         "<html><head><title>x</title></head>Order 4711 <body>Total: 5</body>",
         "Order 4711 Total: 5"},
        {"text after a table",
         "<html><body><table><tr><td>Pen</td><td>2</td></tr></table>Total: 5</body></html>",
         "Pen 2\nTotal: 5"},
        {"text after a nested table",
         "<html><body><table><tr><td><TABLE><tr><td>Pen</td></tr></TABLE>Total: 5</td></tr>"
         "</table></body></html>",
         "Pen\nTotal: 5"},
        {"a table that ends the body",
         "<html><body><table><tr><td>Pen</td></tr></table></body></html>", "Pen"},
        {"a comment ended by --!>",
         "<p>Customer: Anna Berger</p><!-- note --!><span title=\"--><style>\">Order number: "
         "102</style></span>",
         "Customer: Anna Berger\nOrder number: 102"},
    };
    // SCOPED_TRACE names the case in any failure, because several cases share one EXPECT_EQ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HtmlBodyText(c.html), c.body);
    }
}

TEST(MessageText, HeadersAndBodiesAsRealProgramsWriteThem) {
    struct Case {
        const char* name;
        const char* mime;  // line ends are made CR LF
        std::vector<const char*> lines;
    };
    // The first case's expected lines show adjacent encoded words joined with no blank between
    // them. The second shows that the first copy of a repeated field wins.
    const Case cases[] = {
        {"encoded words split at base64 padding",
         "From: =?UTF-8?B?SsO2cmcgTcM=?= =?UTF-8?B?vGxsZXI=?= <joerg@example.de>\n"
         "Subject: =?UTF-8?B?YWI=?= =?UTF-8?B?Y2RlZg==?=\n\nbody\n",
         {"Header-From-Line: J\xc3\xb6rg M\xc3\xbcller <joerg@example.de>",
          "Header-From-Name: J\xc3\xb6rg M\xc3\xbcller", "Header-Subject: abcdef"}},
        {"two Subject, From and To fields: the first ones",
         "From: First <first@example.com>\nTo: One <one@example.com>\nSubject: Order 4711\n"
         "From: Second <second@example.com>\nTo: Two <two@example.com>\nSubject: Spam\n\nbody\n",
         {"Header-From-Line: First <first@example.com>", "Header-From-Name: First",
          "Header-From-Address: first@example.com", "Header-To-Line: One <one@example.com>",
          "Header-Subject: Order 4711"}},
        {"base64 body without padding",
         "Subject: s\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n"
         "\nVG90YWw6IDEuMjM0LDUwIEVVUg\n",
         {"Total: 1.234,50 EUR"}},
    };
    CAppState state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string mime;
        // Each LF becomes CR LF, so the case literals can use plain "\n" and still match real mail
        // line ends.
        for (const char* p = c.mime; *p != '\0'; ++p) {
            if (*p == '\n') {
                mime += '\r';
            }
            mime += *p;
        }
        const auto email = mailkit::Email::FromMime(mime);
        ASSERT_TRUE(email);
        // Wrapping the text in line feeds lets the first and last lines match the "\n...\n"
        // search. It also means only whole lines match, never a prefix.
        const std::string text = "\n" + U8(BuildMessageText(state, &*email, u"")) + "\n";
        for (const char* line : c.lines) {
            EXPECT_NE(text.find("\n" + std::string(line) + "\n"), std::string::npos) << line << "\n"
                                                                                     << text;
        }
    }
}

TEST(MessageText, HtmlWithoutTextFallsBackToPlainBody) {
    CAppState state;
    // This fixture's HTML part has only an image. The plain part is used, and Body-Source-Format
    // says TEXT.
    const mailkit::Email email = LoadEml("html_image_only.eml");
    const std::string text = U8(BuildMessageText(state, &email, u""));
    EXPECT_NE(text.find("\nBody-Source-Format: TEXT\n"), std::string::npos) << text;
    EXPECT_NE(text.find("FULL-MESSAGE-START\n\nSee the picture\n\nFULL-MESSAGE-END"),
              std::string::npos)
        << text;
    // A sender address without an at sign is its own domain.
    EXPECT_NE(text.find("\nHeader-From-Address: pics\nHeader-From-Domain: pics\n"),
              std::string::npos);
}

TEST(MessageText, NeverHoldsTabsDoubleBlanksOrBlanksAtLineEnds) {
    CAppState state;
    // All four fixtures, including the one with attachments, must keep the same layout rules.
    for (const char* name :
         {"plain.eml", "html_table.eml", "html_image_only.eml", "attachments.eml"}) {
        SCOPED_TRACE(name);
        const mailkit::Email email = LoadEml(name);
        const std::u16string text = BuildMessageText(state, &email, u"x.eml");
        ASSERT_FALSE(text.empty());
        // Checks for tabs, double blanks, blanks at a line end or line start, CR LF, and more than
        // one empty line in a row.
        for (const std::u16string_view bad : {u"\t", u"  ", u" \n", u"\n ", u"\r\n", u"\n\n\n"}) {
            EXPECT_EQ(text.find(bad), std::u16string::npos) << U8(std::u16string(bad));
        }
        // The text neither starts nor ends with a line feed. This holds even though path lines are
        // filled in from "x.eml".
        EXPECT_NE(text.front(), u'\n');
        EXPECT_NE(text.back(), u'\n');
    }
    // A null email gives an empty string instead of a header block.
    EXPECT_EQ(BuildMessageText(state, nullptr, u"x.eml"), u"");
}

TEST(MessageText, LabelsFindValuesInTheText) {
    CAppState state;
    const mailkit::Email email = LoadEml("plain.eml");
    DBFieldsContext ctx;
    ctx.AppendField(extract_test::TextField(u"Name", u"Name:"));
    ctx.AppendField(extract_test::TextField(u"Subject", u"Header-Subject:"));
    ctx.AppendField(extract_test::TextField(u"City", u"City:"));
    // Runs the field extraction over the built text, so a label such as "Header-Subject:" finds a
    // header line just like a body label does.
    ASSERT_TRUE(ExtractFieldValues(ctx, BuildMessageText(state, &email, u"")));
    // The value keeps the blank that follows the label's colon.
    EXPECT_EQ(U8(ctx.values[0]), " John Smith");
    EXPECT_EQ(U8(ctx.values[1]), " Order 4711");
    EXPECT_EQ(U8(ctx.values[2]), " K\xc3\xb6ln");
}

TEST(RemoveTag, Cases) {
    struct Case {
        std::u16string text;
        std::u16string open;
        std::u16string out;
    };
    // These cases show that RemoveTag behaves like the reference below: removing one chunk can
    // join new text that is then removed in a later round.
    const Case cases[] = {
        {u"a<td>b<td class=x>c<td>d", u"<td", u"abcd"},
        {u"<p>x</p><pre>y</pre>", u"<p", u"x</p>y</pre>"},  // longer tag names match too
        {u"a<tdx", u"<td", u"a<tdx"},                       // no closing part
        {u"<<td>td>x", u"<td", u"x"},                       // a removal forms a new tag
        {u"<td>x<td title=\"<td>\">y", u"<td", u"xy"},      // the first chunk goes everywhere
        {u"<TD>x", u"<td", u"<TD>x"},                       // case-sensitive
        // The join between "<tdd" and ">" is made by the removal of "<tdd>", so that
        // "<tdd>" is not removed again there and the last round takes "<td<tdd>".
        {u"<tdx><tdd><td<tdd<tdd><tdx>>", u"<td", u""},
        {u"", u"<td", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.text));
        // The close mark is ">" for all fixed cases. The random test also tries other close marks.
        EXPECT_EQ(U8(RemoveTag(c.text, c.open, u">")), U8(c.out));
    }
}

// The removal done the plain way: the first chunk is found and removed everywhere, again
// from the start, until no chunk is left.
std::u16string RemoveTagReference(std::u16string text, std::u16string_view open,
                                  std::u16string_view close) {
    for (;;) {
        const std::size_t p = text.find(open);
        if (p == std::u16string::npos) {
            return text;
        }
        // The close is searched from the open's position, not after it. With open "d" and close
        // "d" the chunk is the single "d", and with "<t" and "t" it is "<t".
        const std::size_t e = text.find(close, p);
        if (e == std::u16string::npos) {
            return text;
        }
        // Every copy of that exact chunk goes, not only the first. The loop then starts again from
        // the front. Each round removes at least the open mark, so the loop ends.
        txt::Replace(text, text.substr(p, e + close.size() - p), u"");
    }
}

TEST(RemoveTag, SameAsRemovingEachFirstChunkEverywhere) {
    std::mt19937 random(12345);
    // Pieces of tags, so that removals often join parts into new tags.
    const std::u16string_view pieces[] = {u"<",    u">",     u"t",     u"d",   u"p",
                                          u"/",    u" ",     u"x",     u"<t",  u"<td",
                                          u"<td>", u"<tdx>", u"</td>", u"<p>", u"<pre x>"};
    // Some pairs have a close that lies inside or overlaps the open, which tests the searches that
    // start at the open's position.
    const std::pair<std::u16string, std::u16string> tags[] = {
        {u"<td", u">"}, {u"</td", u">"}, {u"<p", u">"}, {u"<", u">"},
        {u"<t", u">"},  {u"<t", u"d>"},  {u"<t", u"t"}, {u"d", u"d"}};
    for (int round = 0; round < 300000; ++round) {
        std::u16string text;
        const std::size_t size = random() % 24;
        for (std::size_t i = 0; i < size; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        const auto& [open, close] = tags[random() % std::size(tags)];
        const std::u16string expected = RemoveTagReference(text, open, close);
        // The first mismatch ends the test and prints text, open and close, which is enough to
        // repeat the case.
        const std::u16string got = RemoveTag(text, open, close);
        if (got != expected) {
            FAIL() << "text '" << U8(text) << "' open '" << U8(open) << "' close '" << U8(close)
                   << "': got '" << U8(got) << "', expected '" << U8(expected) << "'";
        }
    }
}

// Style sheets are left out before the flattening; the text must be that of flattening
// and converting the whole HTML. Random documents of table and paragraph tags in the case
// forms the flattening folds, quoted attributes (some holding ">"), comments, scripts and
// style sheets, and stray "<" and ">".
TEST(MessageText, LeavingOutStyleSheetsChangesNothing) {
    const std::u16string_view pieces[] = {
        u"<TABLE width=\"600\">",
        u"</TABLE>",
        u"<tr>",
        u"<TR class='x'>",
        u"</tr>",
        u"<td>",
        u"<TD a=1>",
        u"</td>",
        u"</TD>",
        u"<P>",
        u"<p>",
        u"</p></td>",
        u"</P>",
        u"<pre>",
        u"<br>",
        u"text ",
        u"\r\n",
        u"\t",
        u"a > b",
        u"<!-- c -->",
        u"<!-- c --!>",
        u"&amp;",
        u"<b>",
        u"</b>",
        u"<script>x > y</script>",
        u"<!DOCTYPE html PUBLIC \"-//X\">",
    };
    // Markup that the flattening can split differently from the parse.
    // An attribute name longer than the parser reads.
    const std::u16string longName = u"<td " + std::u16string(100, u'a') + u"-=\"x>\">";
    // Each odd piece can make the flattening split tags differently from the HTML parser. Examples
    // are a lone quote or bracket, a "--!>" comment end, and an attribute that holds ">".
    const std::u16string_view odd[] = {
        u"<",
        u">",
        u"\"",
        u"'",
        u"<!-- a > b -->",
        u"<!-- d --!><td title=\"--><style>\">",
        u"--!>",
        longName,
        u"<td title=\"a>b\">",
        u"<p b=x'y>",
        u"<script>a<b</script>",
        u"<td<style>",
        std::u16string_view(u"a\0b", 3),
    };
    const std::u16string_view opening[] = {u"<style>", u"<style type=\"text/css\">",
                                           u"<STYLE media='a>b'>", u"<style\r\n>"};
    const std::u16string_view inside[] = {
        u".c { font: \"Arial\" }\r\n", u"td > p", u"'", u"\t", u"<b>", u"x"};
    // A close that does not match, or no close at all, leaves a style sheet open to the end or to
    // a later close.
    const std::u16string_view closing[] = {u"</style>", u"</STYLE\t>", u"</stylex>", u""};
    std::mt19937 random(9);
    // Picks a random element of any of the piece lists above.
    const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
    for (int round = 0; round < 100000; ++round) {
        std::u16string html;
        for (std::size_t i = 1 + random() % 16; i > 0; --i) {
            if (random() % 3 != 0) {
                html += random() % 10 == 0 ? pick(odd) : pick(pieces);
                continue;
            }
            html += pick(opening);
            for (std::size_t k = random() % 4; k > 0; --k) {
                html += pick(inside);
            }
            // Three times in four the style sheet gets a plain close. Otherwise one of the odd
            // closes is used.
            html += random() % 4 != 0 ? u"</style>" : pick(closing);
        }
        const mailkit::HtmlToTextOptions options{4096};
        // One side takes style sheets out first and then flattens and converts. The other flattens
        // everything and lets the style-aware parser skip the style sheets. Both must give the
        // same text.
        ASSERT_EQ(U8(mailkit::HtmlToText(FlattenHtml(mailkit::WithoutStyleSheets(html)), options)),
                  U8(mailkit::detail::HtmlToTextParsingStyles(FlattenHtml(html), options)))
            << U8(html);
    }
}

}  // namespace
