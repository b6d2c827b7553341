// The field editor's sample message: the newest message that passes the filter.
#include "mail/sample_fetch.h"

#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "mail/mail_transport.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/refusing_login.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

// Account points at the shared test server with the mailbox's credentials. Fetch passes boxes_ to
// the sample fetch as its sink for message boxes, so the tests can read what would have been
// shown.
class SampleFetch : public MailRunTest {
  protected:
    AccountValues Account(const fixtures::MailAccount& box, int serverType, int maxMsg = 100) {
        AccountValues a;
        a.serverType = serverType;
        a.server = u"localhost";
        // Only kImapTls gets the IMAPS port, and every other type gets the POP3 port. The kImap
        // cases below replace it with their own port.
        a.port = serverType == runsetup::kImapTls ? Server().ImapsPort() : Server().Pop3Port();
        a.user = txt::FromUtf8(box.user);
        a.password = txt::FromUtf8(box.password);
        a.maxMsg = maxMsg;
        return a;
    }
    std::optional<mailkit::Email> Fetch(const ConnectionValues& c, const AccountValues& a) {
        // Types up to kImapStartTls take the IMAP fetch, and the rest take the POP3 fetch.
        return a.serverType <= runsetup::kImapStartTls
                   ? FetchSampleImapMessage(c, a, MailTransport(state_), boxes_)
                   : FetchSamplePop3Message(c, a, MailTransport(state_), boxes_);
    }
    fixtures::FakeMessageBoxes boxes_;
};

// Only the subject list is filled. An empty subject, as in SubjectFilter(u"") below, lets every
// message pass.
ConnectionValues SubjectFilter(const std::u16string& subject) {
    ConnectionValues c;
    c.filter = u"<SENDER></SENDER><SUBJECT>" + subject + u"</SUBJECT><IGNORE></IGNORE>";
    return c;
}

TEST_F(SampleFetch, NewestPassingMessage) {
    const auto box = NewMailbox();
    runsetup::MailOptions newest;
    newest.subject = "Newsletter";
    // The newsletter is dated later than the orders but fails the filter "Order". The sample is
    // therefore order 1230, fetched whole rather than header only.
    newest.date = 1893456000;  // 2030
    for (int i = 1; i <= 30; ++i) {
        Drop(box, 1200 + i);
    }
    Drop(box, 1299, newest);
    for (const int type : {runsetup::kImapTls, runsetup::kPop3}) {
        SCOPED_TRACE(type);
        const auto m = Fetch(SubjectFilter(u"Order"), Account(box, type));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Subject(), u"Order 1230");
        EXPECT_FALSE(m->IsHeaderOnly());
        // No message matches "Invoice", so the fetch returns an empty optional.
        EXPECT_FALSE(Fetch(SubjectFilter(u"Invoice"), Account(box, type)));
    }
    // Neither a hit nor a miss shows a box, and all 31 messages stay on the server.
    EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(ImapCount(box), 31);  // nothing was changed
}

// Batches of 100 read from the newest end are 250–151, 150–51 and 50–1. The only match, message
// 10, lies in the third batch, so the fetch must go past two batches that hold no match.
TEST_F(SampleFetch, OnlyMatchInTheThirdBatch) {
    const auto box = NewMailbox();
    for (int i = 1; i <= 250; ++i) {
        runsetup::MailOptions o;
        o.subject = i == 10 ? "Order ten" : "Other " + std::to_string(i);
        Drop(box, i, o);
    }
    for (const int type : {runsetup::kImapTls, runsetup::kPop3}) {
        SCOPED_TRACE(type);
        const auto m = Fetch(SubjectFilter(u"Order"), Account(box, type, 100));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Subject(), u"Order ten");
    }
}

TEST_F(SampleFetch, NewestFlaggedDeletedIsNeverTheSample) {
    const auto box = NewMailbox();
    Drop(box, 1301);
    Drop(box, 1302);
    // The second message, 1302, is the newest but is flagged Deleted, so the older 1301 is the
    // sample.
    FlagDeleted(box, 2);
    const auto m = Fetch(SubjectFilter(u""), Account(box, runsetup::kImapTls));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Subject(), u"Order 1301");
}

TEST_F(SampleFetch, WrongPasswordIsShown) {
    const auto box = NewMailbox();
    // IMAP and POP3 each have their own text and caption for a refused login, and both texts end
    // with 1585.
    struct Case {
        int type;
        int text;
        int caption;
    } cases[] = {{runsetup::kImapTls, 412, 410}, {runsetup::kPop3, 414, 413}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        boxes_.shown.clear();
        AccountValues a = Account(box, c.type);
        a.password = u"not-the-password";
        EXPECT_FALSE(Fetch(SubjectFilter(u""), a));
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(boxes_.shown[0].text, UiText(c.text) + UiText(1585));
        EXPECT_EQ(boxes_.shown[0].caption, UiText(c.caption));
        EXPECT_EQ(boxes_.shown[0].icon, MsgIcon::Information);
    }
    boxes_.shown.clear();
    AccountValues a = Account(box, runsetup::kImapTls);
    // Port 1 refuses the connection, and the box then reads 411 followed by 1583.
    a.port = 1;
    EXPECT_FALSE(Fetch(SubjectFilter(u""), a));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(411) + UiText(1583));
}

// Short passwords inside the server's words leave the box readable; a password that the
// server quotes back, in double or single quotes, is not shown.
TEST_F(SampleFetch, RefusedLoginReadableWithoutThePassword) {
    const auto box = NewMailbox();
    // Each of these passwords occurs inside the words the server sends, and the box must still
    // read the text plus 1585 unchanged.
    for (const char16_t* password : {u"e", u"er", u"on", u"p", u"1"}) {
        SCOPED_TRACE(txt::ToUtf8(password));
        for (const auto& [type, text] :
             {std::pair{runsetup::kImapTls, 412}, std::pair{runsetup::kPop3, 414}}) {
            boxes_.shown.clear();
            AccountValues a = Account(box, type);
            a.password = password;
            EXPECT_FALSE(Fetch(SubjectFilter(u""), a));
            ASSERT_EQ(boxes_.shown.size(), 1u);
            EXPECT_EQ(txt::ToUtf8(boxes_.shown[0].text), txt::ToUtf8(UiText(text) + UiText(1585)));
        }
    }

    // These scripted servers refuse the login and echo it back. imap and pop3 quote it in double
    // quotes, singly in single quotes, and glued sets it between badpw and isbad.
    fixtures::ScriptedServer imap(
        [](fixtures::ServerConnection& c) { fixtures::RefuseImapLogin(c, "you sent ", true); });
    fixtures::ScriptedServer pop3(
        [](fixtures::ServerConnection& c) { fixtures::RefusePop3Pass(c, "you sent ", true); });
    fixtures::ScriptedServer singly([](fixtures::ServerConnection& c) {
        fixtures::RefuseImapLoginQuotingSingly(c, "you sent ");
    });
    fixtures::ScriptedServer glued([](fixtures::ServerConnection& c) {
        fixtures::RefuseImapLoginGluing(c, "badpw", "isbad");
    });
    // Nothing listens on this loopback port, so no login and no password is sent.
    const int closedPort = fixtures::UnusedLoopbackPort();
    // The user shows in full, and the password only as ****.
    const std::u16string imapEcho =
        UiText(412) + u"NO you sent \"" + txt::FromUtf8(box.user) + u"\" \"****\"";
    // The LOGIN command echoed: the password in its quoted form when it holds '"' or '\'.
    for (const auto& [type, port, secret, expected] :
         {std::tuple{runsetup::kImap, imap.Port(), u"Geheim-Wort-77", imapEcho},
          std::tuple{runsetup::kImap, imap.Port(), u"Pa\"ss\\word99", imapEcho},
          std::tuple{runsetup::kPop3, pop3.Port(), u"Geheim-Wort-77",
                     UiText(414) + u"-ERR you sent ****"},
          // Echoed in single quotes, "'" and "\\" escaped; a short password too.
          std::tuple{runsetup::kImap, singly.Port(), u"it's-my\\pass99",
                     UiText(412) + u"NO you sent '****'"},
          std::tuple{runsetup::kImap, singly.Port(), u"Sh0rt7!",
                     UiText(412) + u"NO you sent '****'"},
          // Glued into a word: a long one hidden there.
          std::tuple{runsetup::kImap, glued.Port(), u"ZvLongPw4Rm8yW2i",
                     UiText(412) + u"NO badpw****isbad"},
          // No password sent to a closed port: the program's own sentence reads whole.
          std::tuple{runsetup::kImap, closedPort, u"port", UiText(411) + UiText(1583)},
          std::tuple{runsetup::kImap, closedPort, u"at", UiText(411) + UiText(1583)},
          std::tuple{runsetup::kPop3, closedPort, u"host", UiText(414) + UiText(1583)}}) {
        SCOPED_TRACE(txt::ToUtf8(secret));
        boxes_.shown.clear();
        AccountValues a = Account(box, type);
        a.port = port;
        a.password = secret;
        // Every case fails and shows exactly one box, whose text must equal expected once both are
        // in UTF-8.
        EXPECT_FALSE(Fetch(SubjectFilter(u""), a));
        ASSERT_EQ(boxes_.shown.size(), 1u);
        EXPECT_EQ(txt::ToUtf8(boxes_.shown[0].text), txt::ToUtf8(expected));
    }
}

}  // namespace
}  // namespace mailtest
