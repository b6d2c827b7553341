/*
 * Tests how a parsed message chooses its HTML and plain-text bodies, decodes them from transfer
 * encodings and charsets, and lists its attachments with name, type, data and size. Messages are
 * written with LF, converted to CRLF by Crlf and parsed with Parse or Email::FromMime.
 * Table-driven cases then compare each accessor with the expected UTF-16 text. ExpectAttachments
 * checks every attachment index in order. Further tests cover encoded and path-like file names,
 * base64 without padding, and the limit that stops the part walk early.
 */
#include "mime_fixture.h"

namespace {

using mailkit_test::Crlf;
using mailkit_test::Parse;

// Expected results for one message: the raw MIME, whether an HTML body exists, and the two body
// texts, where an empty text means that body is absent.
struct BodyCase {
    const char* name;
    std::string mime;
    bool hasHtml;
    std::u16string html;
    std::u16string plain;
};

TEST(EmailBody, BodyChoiceAndDecoding) {
    // Observed rules: the line break before a boundary is not part of a body, but a single-part
    // body keeps its final CRLF. Invalid bytes in declared UTF-8 become U+FFFD. A text part marked
    // as an attachment is never taken as the body, and HTML inside a related part still counts as
    // the HTML body.
    const BodyCase cases[] = {
        {"alternative: QP plain, base64 HTML",
         Crlf("Content-Type: multipart/alternative; boundary=\"alt\"\n\n"
              "--alt\nContent-Type: text/plain; charset=UTF-8\n"
              "Content-Transfer-Encoding: quoted-printable\n\n"
              "Gr=C3=BC=C3=9Fe, long =\nline\n"
              "--alt\nContent-Type: text/html; charset=utf-8\n"
              "Content-Transfer-Encoding: base64\n\n"
              "PGh0bWw+PGJvZHk+PHA+R3LDvMOfZTwvcD48L2JvZHk+PC9odG1sPg==\n"
              "--alt--\n"),
         true, u"<html><body><p>Grüße</p></body></html>", u"Grüße, long line"},
        {"HTML only, ISO-8859-1 quoted-printable",
         Crlf("Content-Type: text/html; charset=\"ISO-8859-1\"\n"
              "Content-Transfer-Encoding: quoted-printable\n\n"
              "<p>caf=E9 =80</p>"),
         true, u"<p>café €</p>", u""},
        {"plain only, ISO-8859-1 8bit",
         Crlf("Content-Type: text/plain; charset=iso-8859-1\n"
              "Content-Transfer-Encoding: 8bit\n\n"
              "Stra\xDF"
              "e \xA0 x\n"),
         false, u"", u"Straße \u00A0 x\r\n"},
        {"plain only, UTF-8 base64",
         Crlf("Content-Type: text/plain; charset=utf-8\n"
              "Content-Transfer-Encoding: base64\n\n"
              "UGxhaW4gw7xiZXIgYmFzZTY0DQpsaW5lIDINCg==\n"),
         false, u"", u"Plain über base64\r\nline 2\r\n"},
        {"no Content-Type at all: plain, undeclared UTF-8", Crlf("Subject: x\n\n\xC3\xA4 ok\n"),
         false, u"", u"ä ok\r\n"},
        {"declared ASCII but 8-bit windows-1252",
         Crlf("Content-Type: text/plain; charset=us-ascii\n\nsmart \x93quotes\x94\n"), false, u"",
         u"smart \u201Cquotes\u201D\r\n"},
        {"other charset through iconv, bad byte replaced",
         Crlf("Content-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9\xD7\xC5\xD4\n"), false, u"",
         u"Привет\r\n"},
        {"UTF-8 declared with an invalid byte",
         Crlf("Content-Type: text/plain; charset=utf-8\n\nok\xFF!\n"), false, u"",
         u"ok\uFFFD!\r\n"},
        {"unknown charset falls back",
         Crlf("Content-Type: text/plain; charset=x-no-such-charset\n\nna\xEFve\n"), false, u"",
         u"naïve\r\n"},
        {"HTML in a related part, plain beside it",
         Crlf("Content-Type: multipart/alternative; boundary=a\n\n"
              "--a\nContent-Type: text/plain\n\nplain\n"
              "--a\nContent-Type: multipart/related; boundary=r\n\n"
              "--r\nContent-Type: text/html\n\n<img src=\"cid:logo\">\n"
              "--r\nContent-Type: image/png\nContent-ID: <logo>\n"
              "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
              "--r--\n--a--\n"),
         true, u"<img src=\"cid:logo\">", u"plain"},
        {"a text attachment is not the body",
         Crlf("Content-Type: multipart/mixed; boundary=m\n\n"
              "--m\nContent-Type: text/html\n\n<b>html</b>\n"
              "--m\nContent-Type: text/plain\nContent-Disposition: attachment\n\nfile\n"
              "--m--\n"),
         true, u"<b>html</b>", u""},
        {"empty message", Crlf("Subject: nothing\n\n"), false, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto email = Parse(c.mime);
        EXPECT_EQ(email.HasHtmlBody(), c.hasHtml);
        EXPECT_EQ(email.GetHtmlBody(), c.html);
        EXPECT_EQ(email.GetPlainTextBody(), c.plain);
        // Body() must give the HTML when there is one and the plain text otherwise.
        EXPECT_EQ(email.Body(), c.hasHtml ? c.html : c.plain);
        // GetMime must return exactly the bytes that were parsed, so the stored source must not be
        // normalized.
        EXPECT_EQ(email.GetMime(), c.mime);
    }
}

// One expected attachment: its decoded file name, its content type in lower case, and its decoded
// bytes.
struct Attachment {
    std::u16string name;
    std::u16string type;
    std::string data;
};

// The count is asserted first so the loop never indexes past the real attachments. Size is checked
// against the expected byte count, so data and size must agree.
void ExpectAttachments(const mailkit::Email& email, const std::vector<Attachment>& want) {
    ASSERT_EQ(email.NumAttachments(), static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const int k = static_cast<int>(i);
        EXPECT_EQ(email.GetAttachmentFilename(k), want[i].name);
        EXPECT_EQ(email.GetAttachmentContentType(k), want[i].type);
        EXPECT_EQ(email.GetAttachmentData(k), want[i].data);
        EXPECT_EQ(email.GetAttachmentSize(k), want[i].data.size());
    }
}

TEST(EmailAttachments, NestedMultipart) {
    // The explicit length 25 keeps the embedded NUL bytes that a plain char* constructor would
    // stop at. The test expects these bytes from the PDF part's base64.
    const std::string pdf("%PDF-1.4\0\1\2\xFF\xFE binary\r\nend", 25);
    // The line break before a boundary belongs to the boundary.
    const std::string inner = Crlf("From: inner@example.com\nSubject: inner\n\ninner body");
    // The outer mixed part holds an alternative part (plain text, plus a related part with HTML
    // and an inline image), then a PDF, a forwarded message, a named inline text part and an empty
    // file. The preamble and epilogue must be ignored.
    const auto email =
        Parse(Crlf("From: a@example.com\nMIME-Version: 1.0\n"
                   "Content-Type: multipart/mixed; boundary=\"outer\"\n\n"
                   "preamble\n"
                   "--outer\nContent-Type: multipart/alternative; boundary=\"alt\"\n\n"
                   "--alt\nContent-Type: text/plain; charset=us-ascii\n\nthe text\n"
                   "--alt\nContent-Type: multipart/related; boundary=\"rel\"\n\n"
                   "--rel\nContent-Type: text/html\n\n<p>the html<img src=cid:i1></p>\n"
                   "--rel\nContent-Type: image/png; name=logo.png\nContent-ID: <i1>\n"
                   "Content-Disposition: inline; filename=logo.png\n"
                   "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
                   "--rel--\n"
                   "--alt--\n"
                   "--outer\nContent-Type: Application/PDF; name=\"ignored.pdf\"\n"
                   "Content-Disposition: attachment; filename=\"Invoice 2022.pdf\"\n"
                   "Content-Transfer-Encoding: base64\n\n"
                   "JVBERi0xLjQAAQL//iBiaW5h\ncnkNCmVuZA==\n"
                   "--outer\nContent-Type: message/rfc822\n"
                   "Content-Disposition: attachment; filename=fwd.eml\n\n" +
                   inner + "\n" +
                   "--outer\nContent-Type: text/plain; name=notes.txt\n"
                   "Content-Disposition: inline\n\nnotes\n"
                   "--outer\nContent-Type: application/octet-stream\n"
                   "Content-Disposition: attachment; filename=empty.bin\n\n"
                   "--outer--\nepilogue\n"));

    EXPECT_EQ(email.GetPlainTextBody(), u"the text");
    EXPECT_EQ(email.GetHtmlBody(), u"<p>the html<img src=cid:i1></p>");
    // The inline image of the related part belongs to the HTML body.
    ExpectAttachments(email, {{u"Invoice 2022.pdf", u"application/pdf", pdf},
                              {u"fwd.eml", u"message/rfc822", inner},
                              {u"notes.txt", u"text/plain", "notes"},
                              {u"empty.bin", u"application/octet-stream", ""}});
    // Indices out of range, including negative ones, give an empty name, size 0 and empty data
    // rather than failing.
    EXPECT_EQ(email.GetAttachmentFilename(4), u"");
    EXPECT_EQ(email.GetAttachmentSize(-1), 0u);
    EXPECT_EQ(email.GetAttachmentData(9), "");
}

TEST(EmailAttachments, FileNames) {
    struct Case {
        const char* name;
        const char* headers;
        std::u16string fileName;
    };
    // RFC 2231 sections are joined by their number, not by order. Only section 0 carries a
    // charset, so a prefix in a later section stays literal. Numbered sections replace a plain
    // filename. Directory parts with either slash are cut off, and ".." alone leaves an empty
    // name.
    const Case cases[] = {
        {"RFC 2231 with charset",
         "Content-Disposition: attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf", u"€ rates.pdf"},
        {"RFC 2231 continuations",
         "Content-Disposition: attachment;\n filename*0*=ISO-8859-1''Gr%FC;\n filename*1=\"ne "
         "Liste\";\n"
         " filename*2=.csv",
         u"Grüne Liste.csv"},
        {"RFC 2047 in a quoted name",
         "Content-Disposition: attachment; filename=\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe.txt?=\"",
         u"Grüße.txt"},
        {"name parameter of the content type only",
         "Content-Type: application/pdf; name=\"=?ISO-8859-1?Q?B=E4r.pdf?=\"", u"Bär.pdf"},
        {"RFC 2231 sections out of order",
         "Content-Disposition: attachment;\n filename*1*=%C3%A4rz.pdf;\n"
         " filename*0*=UTF-8''Rechnung%20M",
         u"Rechnung März.pdf"},
        {"RFC 2231 charset of section 0 only",
         "Content-Disposition: attachment; filename*1*=UTF-8''%2Epdf;"
         " filename*0*=ISO-8859-1''M%E4rz",
         u"MärzUTF-8''.pdf"},
        {"RFC 2231 sections win over a plain value",
         "Content-Disposition: attachment; filename=\"old.txt\"; filename*1=.txt; filename*0=new",
         u"new.txt"},
        {"RFC 2047 words split at base64 padding",
         "Content-Type: text/plain; name=\"=?UTF-8?B?w6Q=?= =?UTF-8?B?YWI=?=.txt\"", u"äab.txt"},
        {"path parts are dropped", "Content-Disposition: attachment; filename=\"../../etc/passwd\"",
         u"passwd"},
        {"Windows path", "Content-Disposition: attachment; filename=\"C:\\\\temp\\\\x.doc\"",
         u"x.doc"},
        {"dot-dot alone", "Content-Disposition: attachment; filename=\"..\"", u""},
        {"no name", "Content-Disposition: attachment", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string headers = c.headers;
        // A part without its own Content-Type gets application/octet-stream. Cases that test the
        // name parameter supply their own type.
        if (headers.find("Content-Type") == std::string::npos) {
            headers = "Content-Type: application/octet-stream\n" + headers;
        }
        const auto email =
            Parse(Crlf("Content-Type: multipart/mixed; boundary=b\n\n"
                       "--b\nContent-Type: text/plain\n\nbody\n"
                       "--b\n" +
                       headers + "\n\nDATA\n--b--\n"));
        ASSERT_EQ(email.NumAttachments(), 1);
        EXPECT_EQ(email.GetAttachmentFilename(0), c.fileName);
        EXPECT_EQ(email.GetAttachmentData(0), "DATA");
        EXPECT_EQ(email.GetPlainTextBody(), u"body");
    }
}

// Base64 as some programs write it: the "=" padding left off, line breaks where they fall.
TEST(EmailAttachments, Base64WithoutPadding) {
    // Sizes 1, 2 and 3 hit each remainder of size mod 3, so the stripped padding is two, one or no
    // characters. Sizes 1000 to 1002 repeat this across many encoded lines.
    for (const std::size_t size : {1u, 2u, 3u, 1000u, 1001u, 1002u}) {
        SCOPED_TRACE(size);
        std::string data;
        for (std::size_t i = 0; i < size; ++i) {
            // Gives a repeatable byte pattern that also includes bytes which are not text; for
            // example i=0 gives 11 and i=1 gives 48.
            data.push_back(static_cast<char>((i * 37 + 11) % 256));
        }
        std::string encoded = mailkit_test::Base64Lines(data);
        // Removes every '=' from the encoded text. Base64 has no other '=', so only padding is
        // lost.
        while (encoded.find('=') != std::string::npos) {
            encoded.erase(encoded.find('='), 1);
        }
        const auto email =
            Parse(Crlf("Content-Type: multipart/mixed; boundary=b\n\n"
                       "--b\nContent-Type: text/plain; charset=utf-8\n"
                       "Content-Transfer-Encoding: base64\n\nSGVsbG8gV29ybGQ\n"
                       "--b\nContent-Type: application/octet-stream\n"
                       "Content-Disposition: attachment; filename=data.bin\n"
                       "Content-Transfer-Encoding: base64\n\n" +
                       encoded + "\n--b--\n"));
        EXPECT_EQ(email.GetPlainTextBody(), u"Hello World");
        ASSERT_EQ(email.NumAttachments(), 1);
        EXPECT_EQ(email.GetAttachmentSize(0), size);
        EXPECT_EQ(email.GetAttachmentData(0), data);
    }
    // Chunks that carry their own padding, one after the other.
    const auto chunked =
        Parse(Crlf("Content-Type: text/plain\nContent-Transfer-Encoding: base64\n"
                   "\nYQ==\nYmM=\nZA\n"));
    EXPECT_EQ(chunked.GetPlainTextBody(), u"abcd");
}

TEST(EmailAttachments, PartLimitStopsTheWalk) {
    // Forty attachment leaves follow the multipart header, giving 41 parts in all.
    std::string mime = "Content-Type: multipart/mixed; boundary=b\n\n";
    for (int i = 0; i < 40; ++i) {
        mime +=
            "--b\nContent-Type: application/octet-stream\n"
            "Content-Disposition: attachment; filename=f" +
            std::to_string(i) + ".bin\n\nx\n";
    }
    mime += "--b--\n";
    mailkit::MimeLimits limits;
    limits.maxMimeParts = 11;  // the multipart and ten leaves
    // With the limit at 11, parsing still succeeds but only the first ten leaves are listed,
    // f0.bin to f9.bin. With the default limits all 40 are found, so the default allows at least
    // these 41 parts.
    const auto email = mailkit::Email::FromMime(Crlf(mime), limits);
    ASSERT_TRUE(email.has_value());
    EXPECT_EQ(email->NumAttachments(), 10);
    EXPECT_EQ(email->GetAttachmentFilename(9), u"f9.bin");
    EXPECT_EQ(mailkit::Email::FromMime(Crlf(mime))->NumAttachments(), 40);
}

}  // namespace
