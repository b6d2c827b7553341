/*
 * Tests how a parsed message reads its header fields. Covered are encoded words in subjects and
 * display names, address lists with quoted names and groups, field lookup that ignores case,
 * first-wins for repeated fields, and dates turned into UTC and local fields under a fixed time
 * zone. Also covered are header-only parsing and the per-copy protocol fields. Most tests write LF
 * text, convert it with Crlf and parse it with Parse.
 */
#include "mime_fixture.h"
#include "tests/fixtures/scoped_env.h"

namespace {

using mailkit_test::Crlf;
using mailkit_test::Parse;

TEST(EmailHeaders, EncodedWordsAndAddresses) {
    const auto email =
        Parse(Crlf("Received: from a by b; Tue, 1 Mar 2022 09:00:00 +0000\n"
                   "From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.de>\n"
                   "To: \"Smith, Ann\" <ann@example.com>,\n"
                   "  Team: bob@example.com, =?UTF-8?B?WsO8cmljaA==?= <zh@example.ch>;\n"
                   "Cc: cc@example.com\n"
                   "Reply-To: reply@example.com\n"
                   "Subject: =?UTF-8?B?WsO8cmljaCDigJMgQW5nZWJvdA==?= Nr. =?UTF-8?Q?4711?=\n"
                   "  folded\n"
                   "Message-ID: <abc.123@example.de>\n"
                   "In-Reply-To: <prev@example.de>\n"
                   "X-Mailer: Testmailer 1.0\n"
                   "X-Raw-8bit: caf\xE9 and \xE2\x82\xAC\n"
                   "MIME-Version: 1.0\n"
                   "Content-Type: text/plain; charset=utf-8\n"
                   "\n"
                   "body\n"));

    // Unfolding removes the line break only (RFC 5322).
    EXPECT_EQ(email.Subject(), u"Zürich – Angebot Nr. 4711  folded");
    // GetHeaderField gives the same decoded text as the dedicated accessor.
    EXPECT_EQ(email.GetHeaderField("Subject"), email.Subject());
    EXPECT_EQ(email.From(), u"Jörg Müller <joerg@example.de>");
    EXPECT_EQ(email.FromName(), u"Jörg Müller");
    EXPECT_EQ(email.FromAddress(), u"joerg@example.de");

    // The group "Team:" is flattened into ordinary entries, and the comma inside the quoted name
    // does not split it, so one plain name and two group members make three.
    ASSERT_EQ(email.NumTo(), 3);
    // GetTo keeps the quoted display name, while GetToAddr gives only the address.
    EXPECT_EQ(email.GetTo(0), u"\"Smith, Ann\" <ann@example.com>");
    EXPECT_EQ(email.GetToAddr(0), u"ann@example.com");
    EXPECT_EQ(email.GetTo(1), u"bob@example.com");
    EXPECT_EQ(email.GetTo(2), u"Zürich <zh@example.ch>");
    // Indices outside 0..NumTo()-1 give an empty string.
    EXPECT_EQ(email.GetTo(3), u"");
    EXPECT_EQ(email.GetTo(-1), u"");

    EXPECT_EQ(email.Cc(), u"cc@example.com");
    EXPECT_EQ(email.ReplyTo(), u"reply@example.com");
    EXPECT_EQ(email.MessageId(), u"<abc.123@example.de>");
    EXPECT_EQ(email.InReplyTo(), u"<prev@example.de>");
    EXPECT_EQ(email.XMailer(), u"Testmailer 1.0");

    // Names are matched without regard to case; Content-* fields are found as well.
    EXPECT_EQ(email.GetHeaderField("TO"), email.GetHeaderField("To"));
    EXPECT_EQ(email.GetHeaderField("message-id"), u"<abc.123@example.de>");
    // Content-Type is found through the same lookup and comes back as its raw parameter text.
    EXPECT_EQ(email.GetHeaderField("Content-Type"), u"text/plain; charset=utf-8");
    EXPECT_EQ(email.GetHeaderField("X-Absent"), u"");
    // Undeclared 8-bit text: UTF-8 when it is valid, else windows-1252.
    EXPECT_EQ(email.GetHeaderField("X-Raw-8bit"), u"café and €");
}

TEST(EmailHeaders, EncodedWordsDecodedWordByWord) {
    struct Case {
        const char* name;
        const char* subject;  // raw, as the message has it
        std::u16string decoded;
    };
    // Encoded words separated only by blanks or a fold are joined without the blank. Their bytes
    // are joined before charset decoding, so a character split across two words comes out whole,
    // even across a Q and a B word. Blanks next to plain words stay. An unknown encoding and a
    // malformed Q escape stay as written, and a language suffix after '*' is ignored.
    const Case cases[] = {
        {"padding ends the first word", "=?UTF-8?B?YWI=?= =?UTF-8?B?Y2RlZg==?=", u"abcdef"},
        {"folded between the words", "=?UTF-8?B?YWI=?=\n =?UTF-8?B?Y2RlZg==?=", u"abcdef"},
        {"no blank between the words", "=?UTF-8?B?w6Q=?==?UTF-8?B?YWI=?=", u"äab"},
        {"a character split across two words", "=?UTF-8?B?ww==?= =?UTF-8?B?pA==?=", u"ä"},
        {"split across a Q and a B word", "=?UTF-8?Q?M=C3?= =?utf-8?B?vGxsZXI=?=", u"Müller"},
        {"two charsets", "=?ISO-8859-1?Q?J=F6rg?= =?UTF-8?B?IE3DvGxsZXI=?=", u"Jörg Müller"},
        {"blanks next to plain words stay", "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus  Wien",
         u"Re: Grüße aus  Wien"},
        {"base64 word without padding", "=?UTF-8?B?YWI?=", u"ab"},
        {"unknown charset", "=?x-unknown?Q?caf=C3=A9?= =?x-unknown?Q?!?=", u"café!"},
        {"malformed Q word stays as GMime reads it", "=?UTF-8?Q?a=ZZb?= c", u"a=ZZb c"},
        {"unknown encoding stays", "=?UTF-8?X?abc?=", u"=?UTF-8?X?abc?="},
        {"language suffix", "=?UTF-8*de?Q?Stra=C3?= =?UTF-8?Q?=9Fe?=", u"Straße"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto email = Parse(Crlf(std::string("Subject: ") + c.subject + "\n\nb\n"));
        EXPECT_EQ(email.Subject(), c.decoded);
        EXPECT_EQ(email.GetHeaderField("Subject"), c.decoded);
    }
}

TEST(EmailHeaders, DisplayNamesDecodedWordByWord) {
    // "Jörg M" and the first byte of "ü" in one word, the rest of "Müller" in the next.
    const auto email = Parse(Crlf(
        "From: =?UTF-8?B?SsO2cmcgTcM=?= =?UTF-8?B?vGxsZXI=?= <joerg@example.de>\n"
        "To: =?UTF-8?B?QW4=?= =?UTF-8?B?bmE=?= <anna@example.com>, \"Doe, J.\" <jd@example.com>\n"
        "\nb\n"));
    // The name is built from two B words that split one character, so both the From fields and the
    // To list must join bytes before decoding.
    EXPECT_EQ(email.FromName(), u"Jörg Müller");
    EXPECT_EQ(email.From(), u"Jörg Müller <joerg@example.de>");
    EXPECT_EQ(email.FromAddress(), u"joerg@example.de");
    ASSERT_EQ(email.NumTo(), 2);
    EXPECT_EQ(email.GetTo(0), u"Anna <anna@example.com>");
    EXPECT_EQ(email.GetTo(1), u"\"Doe, J.\" <jd@example.com>");
}

TEST(EmailHeaders, OneSubjectSenderAndRecipientListPerMessage) {
    const auto email =
        Parse(Crlf("Subject: =?UTF-8?B?T3JkZXI=?= =?UTF-8?B?IDQ3MTE=?=\n"
                   "From: First <first@example.com>\n"
                   "To: undisclosed-recipients:;\n"
                   "Subject: Second subject\n"
                   "From: Second <second@example.com>\n"
                   "To: Other <other@example.com>\n"
                   "\nb\n"));
    // Each repeated field uses its first occurrence. Because the first To is an empty group, there
    // are zero recipients rather than the later To.
    EXPECT_EQ(email.Subject(), u"Order 4711");
    EXPECT_EQ(email.GetHeaderField("Subject"), u"Order 4711");
    EXPECT_EQ(email.From(), u"First <first@example.com>");
    EXPECT_EQ(email.FromName(), u"First");
    EXPECT_EQ(email.FromAddress(), u"first@example.com");
    EXPECT_EQ(email.NumTo(), 0);
    EXPECT_EQ(email.GetTo(0), u"");
}

TEST(EmailHeaders, FirstFieldOfANameWins) {
    // Lookup ignores case and takes the first X-Tag, even with another field between the two.
    const auto email = Parse(Crlf("X-Tag: one\nSubject: s\nX-Tag: two\n\nb\n"));
    EXPECT_EQ(email.GetHeaderField("x-tag"), u"one");
}

TEST(EmailHeaders, MissingFieldsAreEmpty) {
    const auto email = Parse(Crlf("Subject: only a subject\n\nbody\n"));
    EXPECT_EQ(email.From(), u"");
    EXPECT_EQ(email.FromName(), u"");
    EXPECT_EQ(email.FromAddress(), u"");
    EXPECT_EQ(email.NumTo(), 0);
    EXPECT_EQ(email.GetTo(0), u"");
    EXPECT_EQ(email.MessageId(), u"");
    EXPECT_FALSE(email.GetDt().has_value());
    // A message without a Content-Type gives a plain-text body that keeps its final CRLF.
    EXPECT_EQ(email.GetPlainTextBody(), u"body\r\n");
}

TEST(EmailHeaders, FromWithoutDisplayName) {
    const auto email = Parse(Crlf("From: plain@example.org\n\nb\n"));
    EXPECT_EQ(email.FromName(), u"");
    EXPECT_EQ(email.FromAddress(), u"plain@example.org");
    EXPECT_EQ(email.From(), u"plain@example.org");
}

TEST(EmailHeaders, DateAsLocalAndUtcFields) {
    // Fixing the zone makes the local fields predictable: summer time is UTC+2 and winter time is
    // UTC+1.
    const fixtures::ScopedTimeZone tz("Europe/Berlin");
    struct Case {
        const char* date;
        txt::LocalTime utc;
        txt::LocalTime local;
    };
    // Worked example: 23:30:15 -0400 is 03:30:15 UTC on the next day, and 05:30:15 in summer time.
    // dayOfWeek counts from Sunday as 0, so the Tuesday gives 2 and the Saturday gives 6. The New
    // Year case crosses into the next year in local time only.
    const Case cases[] = {
        // Summer time: UTC+2.
        {"Mon, 4 Jul 2022 23:30:15 -0400", {2022, 7, 5, 3, 30, 15, 2}, {2022, 7, 5, 5, 30, 15, 2}},
        // Winter time: UTC+1; obsolete zone name.
        {"Sat, 31 Dec 2022 23:59:59 GMT",
         {2022, 12, 31, 23, 59, 59, 6},
         {2023, 1, 1, 0, 59, 59, 0}},
        // No day name, two-digit year.
        {"1 Mar 22 10:00 +0100", {2022, 3, 1, 9, 0, 0, 2}, {2022, 3, 1, 10, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const auto email = Parse(Crlf(std::string("Date: ") + c.date + "\n\nb\n"));
        const auto dt = email.GetDt();
        ASSERT_TRUE(dt.has_value());
        const auto u = dt->ToUtcFields();
        const auto l = dt->ToLocalFields();
        EXPECT_EQ(std::vector<int>({u.year, u.month, u.day, u.hour, u.minute, u.second}),
                  std::vector<int>({c.utc.year, c.utc.month, c.utc.day, c.utc.hour, c.utc.minute,
                                    c.utc.second}));
        // The weekday is compared only for the UTC fields.
        EXPECT_EQ(u.dayOfWeek, c.utc.dayOfWeek);
        EXPECT_EQ(std::vector<int>({l.year, l.month, l.day, l.hour, l.minute, l.second}),
                  std::vector<int>({c.local.year, c.local.month, c.local.day, c.local.hour,
                                    c.local.minute, c.local.second}));
    }
}

TEST(EmailHeaders, UnreadableDateGivesNone) {
    // An empty value, words, and fields out of range all give no date rather than a clamped one.
    for (const char* date : {"", "yesterday", "32 Foo 99999 99:99"}) {
        SCOPED_TRACE(date);
        const auto email = Parse(Crlf(std::string("Date: ") + date + "\n\nb\n"));
        EXPECT_FALSE(email.GetDt().has_value());
    }
}

TEST(EmailHeaders, HeaderOnlyMessage) {
    const std::string bytes = Crlf(
        "From: a@example.com\nTo: b@example.com\nSubject: hdr\n"
        "Content-Type: multipart/mixed; boundary=x\n\n--x\nContent-Type: text/html\n\n<b>t");
    // FromHeaders reads only the header block. There is no HTML body and there are no attachments,
    // although the bytes contain a body, yet GetMime still returns every input byte.
    const auto email = mailkit::Email::FromHeaders(bytes);
    ASSERT_TRUE(email.has_value());
    EXPECT_TRUE(email->IsHeaderOnly());
    EXPECT_EQ(email->Subject(), u"hdr");
    EXPECT_EQ(email->GetTo(0), u"b@example.com");
    EXPECT_FALSE(email->HasHtmlBody());
    EXPECT_EQ(email->Body(), u"");
    EXPECT_EQ(email->NumAttachments(), 0);
    EXPECT_EQ(email->GetMime(), bytes);
}

TEST(EmailHeaders, ProtocolFields) {
    auto email = Parse(Crlf("Subject: s\n\nb\n"));
    // A value of -1, an empty UIDL and an empty flag answer mean the protocol fields are unset.
    EXPECT_EQ(email.GetImapUid(), -1);
    EXPECT_EQ(email.Uidl(), "");
    EXPECT_FALSE(email.HasImapFlag("Deleted").has_value());

    email.SetUidl("UID-17.abc");
    // The UID must come back whole although it is above the signed 32-bit range, and the same
    // getter also returns -1.
    email.SetImapUid(4000000000u);
    // Flags match without regard to case and with or without the leading backslash, so "Deleted"
    // and "\\deleted" both find "\\DELETED".
    email.SetImapFlags({"\\Seen", "\\DELETED", "$Label1"});
    EXPECT_EQ(email.Uidl(), "UID-17.abc");
    EXPECT_EQ(email.GetImapUid(), 4000000000);
    EXPECT_EQ(email.HasImapFlag("Deleted"), true);
    EXPECT_EQ(email.HasImapFlag("\\deleted"), true);
    EXPECT_EQ(email.HasImapFlag("$label1"), true);
    EXPECT_EQ(email.HasImapFlag("Flagged"), false);

    // Protocol fields belong to each copy; the parsed message is shared.
    auto copy = email;
    // The UIDL changes only on the copy, while the copy still reads the parsed subject.
    copy.SetUidl("other");
    EXPECT_EQ(email.Uidl(), "UID-17.abc");
    EXPECT_EQ(copy.Subject(), u"s");
}

}  // namespace
