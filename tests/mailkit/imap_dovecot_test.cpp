// The IMAP client against the private Dovecot: plain, implicit TLS and STARTTLS.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/mailkit/imap_client.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/mailkit/sample_messages.h"

namespace mailkit {
namespace {

using fixtures::DovecotServer;
using testing::SampleHeader;
using testing::SampleMessage;

// Runs the IMAP client against a shared Dovecot fixture over a plain connection, implicit TLS and
// STARTTLS. Each test adds a fresh account to the shared server, drops sample messages into its
// maildir, then connects, logs in and selects a mailbox before any fetch, flag, copy or expunge.
// Results are compared byte for byte with the sample messages. The parameterised test runs the
// full flow in all three modes, while the two plain tests each fix one mode. Error turns the
// client's last error text into UTF-8 so failed assertions show what the server replied.
enum class Security { Plain, ImplicitTls, StartTls };

// Implicit TLS uses the fixture's IMAPS port; the other two modes share the plain port, and
// STARTTLS upgrades on it. The extra CA file lets the client verify the fixture's certificate, and
// the 10-second timeouts stop a stalled server from hanging the test.
ImapSettings SettingsFor(Security security) {
    const DovecotServer& d = DovecotServer::Shared();
    ImapSettings s;
    s.port = security == Security::ImplicitTls ? d.ImapsPort() : d.ImapPort();
    s.implicitTls = security == Security::ImplicitTls;
    s.startTls = security == Security::StartTls;
    s.transport.connectTimeoutSec = 10;
    s.transport.readTimeoutSec = 10;
    s.transport.extraCaFile = d.CaFile();
    return s;
}

// Converts to UTF-8 so the text can be streamed into gtest failure messages.
std::string Error(const ImapClient& c) {
    return txt::ToUtf8(c.LastErrorText());
}

// Returns false when stat fails, such as for a missing path, and also when the entry exists but is
// not a directory.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds no state of its own; everything lives in the shared server, and each test isolates itself
// by creating a new account.
class ImapAgainstDovecot : public ::testing::TestWithParam<Security> {};

TEST_P(ImapAgainstDovecot, ReadsFlagsCopiesAndExpungesByteExact) {
    DovecotServer& d = DovecotServer::Shared();
    // The password mixes non-ASCII bytes, a space, double quotes and a backslash, so Login must
    // transmit it without any escaping losses.
    const auto account = d.AddAccount("p\xC3\xA4ss \"w\\rd\"");  // sent as a literal
    for (int n = 1; n <= 3; ++n) {
        d.DropMessage(account, SampleMessage(n));
    }
    ImapClient c(SettingsFor(GetParam()));
    ASSERT_TRUE(c.Connect(u"127.0.0.1")) << Error(c);
    // Before TLS the server offers STARTTLS; once TLS is up it no longer does.
    const bool offersStartTls = std::find(c.Capabilities().begin(), c.Capabilities().end(),
                                          "STARTTLS") != c.Capabilities().end();
    // For StartTls this expects false, so Connect must already have upgraded the connection and
    // re-read the capabilities before returning.
    EXPECT_EQ(offersStartTls, GetParam() == Security::Plain);
    ASSERT_TRUE(c.Login(txt::FromUtf8(account.user), txt::FromUtf8(account.password))) << Error(c);

    // Selecting "Inbox" here and "INBOX" later reaches the same mailbox, because IMAP treats INBOX
    // case-insensitively.
    ASSERT_TRUE(c.SelectMailbox(u"Inbox")) << Error(c);
    ASSERT_EQ(c.MessageCount(), 3u);
    // The arguments are a start sequence number and a count: (2, 1) later fetches message 2 alone,
    // and (1, 0) returns an empty list.
    auto headers = c.FetchHeaderRange(1, 3);
    ASSERT_TRUE(headers) << Error(c);
    ASSERT_EQ(headers->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*headers)[i].sequence, i + 1);
        EXPECT_EQ((*headers)[i].header, SampleHeader(static_cast<int>(i) + 1));
        EXPECT_FALSE(HasImapFlag((*headers)[i].flags, "Deleted"));
        if (i > 0) {
            // UIDs must rise strictly with the sequence number, which is what lets the UID checks
            // after the expunge work.
            EXPECT_GT((*headers)[i].uid, (*headers)[i - 1].uid);
        }
    }
    const std::uint32_t uid2 = (*headers)[1].uid;
    auto whole = c.FetchMessageByUid(uid2);
    ASSERT_TRUE(whole) << Error(c);
    EXPECT_EQ(whole->raw, SampleMessage(2));

    ASSERT_TRUE(c.CreateMailbox(u"Archiv Grüße")) << Error(c);
    EXPECT_FALSE(c.CreateMailbox(u"Archiv Grüße"));  // exists already
    // The folder is checked on disk under the encoded, dot-prefixed name the server gives it in
    // the maildir, not under the display name.
    EXPECT_TRUE(IsDirectory(account.maildir + "/.Archiv Gr&APwA3w-e"));
    ASSERT_TRUE(c.Copy(uid2, u"Archiv Grüße")) << Error(c);
    // The flag name is passed without its leading backslash, and HasImapFlag is queried the same
    // way.
    ASSERT_TRUE(c.StoreFlagByUid(uid2, "Deleted", true)) << Error(c);
    auto flagged = c.FetchHeaderRange(2, 1);
    ASSERT_TRUE(flagged && flagged->size() == 1) << Error(c);
    EXPECT_TRUE(HasImapFlag(flagged->front().flags, "Deleted"));
    // Closing after the expunge leaves no mailbox selected, so the next step has to select INBOX
    // again.
    ASSERT_TRUE(c.ExpungeAndClose()) << Error(c);

    ASSERT_TRUE(c.SelectMailbox(u"INBOX")) << Error(c);
    ASSERT_EQ(c.MessageCount(), 2u);
    auto left = c.FetchHeaderRange(1, 2);
    ASSERT_TRUE(left && left->size() == 2) << Error(c);
    // Messages 1 and 3 survive the expunge and keep their UIDs, even though message 3 is now
    // sequence number 2.
    EXPECT_EQ((*left)[0].uid, (*headers)[0].uid);
    EXPECT_EQ((*left)[1].uid, (*headers)[2].uid);

    ASSERT_TRUE(c.SelectMailbox(u"Archiv Grüße")) << Error(c);
    ASSERT_EQ(c.MessageCount(), 1u);
    auto copied = c.FetchHeaderRange(1, 1);
    ASSERT_TRUE(copied && copied->size() == 1) << Error(c);
    auto copy = c.FetchMessageByUid(copied->front().uid);
    ASSERT_TRUE(copy) << Error(c);
    // The copy in the new folder keeps the original bytes exactly.
    EXPECT_EQ(copy->raw, SampleMessage(2));
    c.Disconnect();
    EXPECT_FALSE(c.IsConnected());
}

// The name generator produces readable test names; the final empty return is reached only for a
// value outside the enum.
INSTANTIATE_TEST_SUITE_P(Security, ImapAgainstDovecot,
                         ::testing::Values(Security::Plain, Security::ImplicitTls,
                                           Security::StartTls),
                         [](const auto& p) {
                             switch (p.param) {
                                 case Security::Plain:
                                     return "Plain";
                                 case Security::ImplicitTls:
                                     return "ImplicitTls";
                                 case Security::StartTls:
                                     return "StartTls";
                             }
                             return "";
                         });

// Covers the Email-level API: the bundle's GetEmail index starts at 0, and GetMailFlag returns 1
// when a flag is set, 0 when it is not, and -1 when the email carries no flag data.
TEST(ImapAgainstDovecot, MessagesComeAsEmailsWithUidAndFlags) {
    DovecotServer& d = DovecotServer::Shared();
    const auto account = d.AddAccount();
    for (int n = 1; n <= 2; ++n) {
        d.DropMessage(account, SampleMessage(n));
    }
    ImapClient c(SettingsFor(Security::StartTls));
    ASSERT_TRUE(c.Connect(u"127.0.0.1")) << Error(c);
    ASSERT_TRUE(c.Login(txt::FromUtf8(account.user), u"secret")) << Error(c);
    ASSERT_TRUE(c.SelectMailbox(u"Inbox")) << Error(c);
    auto bundle = c.FetchSequenceHeaders(1, 2);
    ASSERT_TRUE(bundle) << Error(c);
    ASSERT_EQ(bundle->MessageCount(), 2);
    auto second = bundle->GetEmail(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->IsHeaderOnly());
    EXPECT_EQ(second->Subject(), u"Order 2");
    EXPECT_EQ(second->From(), u"\"Shöp\" <shop@example.com>");
    EXPECT_GT(second->GetImapUid(), 0);
    EXPECT_EQ(c.GetMailFlag(*second, "Deleted"), 0);

    ASSERT_TRUE(c.SetMailFlag(*second, "Deleted", 1)) << Error(c);
    // The Email fetched earlier still shows the old flags, so message 2 is fetched again to see
    // the server's state.
    auto again = c.FetchSequenceHeaders(2, 1);
    ASSERT_TRUE(again && again->MessageCount() == 1) << Error(c);
    EXPECT_EQ(c.GetMailFlag(*again->GetEmail(0), "Deleted"), 1);

    auto whole = c.FetchSingle(static_cast<std::uint32_t>(second->GetImapUid()));
    ASSERT_TRUE(whole) << Error(c);
    EXPECT_FALSE(whole->IsHeaderOnly());
    EXPECT_EQ(whole->GetMime(), SampleMessage(2));
    EXPECT_EQ(whole->GetImapUid(), second->GetImapUid());
    // The flag name is accepted with a leading backslash as well as without one.
    EXPECT_EQ(c.GetMailFlag(*whole, "\\Deleted"), 1);

    // An email parsed from MIME has no UID and no server flags, so both flag calls fail in the
    // ways marked below.
    auto parsed = Email::FromMime(SampleMessage(3));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(c.GetMailFlag(*parsed, "Deleted"), -1);    // flags unknown
    EXPECT_FALSE(c.SetMailFlag(*parsed, "Deleted", 1));  // no UID
}

TEST(ImapAgainstDovecot, NewMailShowsInTheCountAndEmptyFoldersWork) {
    DovecotServer& d = DovecotServer::Shared();
    const auto account = d.AddAccount();
    ImapClient c(SettingsFor(Security::ImplicitTls));
    // The account has no messages, so the fixture's AddAccount() must create the "secret" password
    // used below.
    ASSERT_TRUE(c.Connect(u"localhost")) << Error(c);  // verified by name this time
    ASSERT_TRUE(c.Login(txt::FromUtf8(account.user), u"secret")) << Error(c);
    ASSERT_TRUE(c.SelectMailbox(u"Inbox")) << Error(c);
    EXPECT_EQ(c.MessageCount(), 0u);
    // A count of zero still succeeds, just with an empty list.
    auto none = c.FetchHeaderRange(1, 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    d.DropMessage(account, SampleMessage(7));
    // NOOP lets the client read the server's untagged EXISTS, which raises MessageCount without
    // selecting the mailbox again.
    ASSERT_TRUE(c.SendRawCommand(u"NOOP")) << Error(c);
    EXPECT_EQ(c.MessageCount(), 1u);
    EXPECT_FALSE(c.SelectMailbox(u"No such folder"));
    // After a failed command, the error text carries the failing method's name and then the
    // server's NO line.
    EXPECT_NE(Error(c).find("SelectMailbox failed.\r\nserverResponse: NO "), std::string::npos)
        << Error(c);
}

}  // namespace
}  // namespace mailkit
