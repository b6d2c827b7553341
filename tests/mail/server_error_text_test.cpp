#include "mail/server_error_text.h"

#include <gtest/gtest.h>

#include "platform/text/utf.h"

namespace {

TEST(ServerErrorText, BothVariants) {
    struct Case {
        const char* name;
        std::u16string in;
        std::u16string pop3, imap;
    } cases[] = {
        {"server line", u"Login\r\n  serverResponse: -ERR [AUTH] bad\r\n", u"-ERR [AUTH] bad;",
         u"-ERR [AUTH] bad;"},
        {"host not found", u"Connecting\r\n  WSAHOST_NOT_FOUND: The host name has no address.",
         u"WSAHOST_NOT_FOUND: Hostname not found.", u"WSAHOST_NOT_FOUND: Hostname not found."},
        {"refused", u"Connect function failed.\r\n  Nothing is listening at the remote host:port",
         u"Invalid hostname or port.", u"Invalid hostname or port."},
        {"timeout", u"x\r\nSocket operation timeout.\r\n", u"Socket operation timeout.",
         u"Socket operation timeout."},
        {"imap login refused",
         u"loginResponse: a2 NO [AUTHENTICATIONFAILED] Authentication failed.",
         u"Authentication failed.", u"Authentication failed."},
        {"login marker only for imap", u"x loginResponse: a NO y", u"x loginResponse: a NO y",
         u"a NO y"},
        {"pop3 command reply", u"ChilkatLog:\r\n  PopCmdResp: -ERR mailbox locked  ",
         u"-ERR mailbox locked", u"; PopCmdResp: -ERR mailbox locked"},
        {"no marker", u"  first line\r\nsecond    line\r\n", u"first line; secondline;",
         u"first line; secondline;"},
        {"dashes and more information", u"a --;b For more information see x", u"a b", u"a b"},
        {"hostname kept from", u"failed: hostname: mail.x.de port: 993",
         u"hostname: mail.x.de port: 993", u"hostname: mail.x.de port: 993"},
        {"kit site reference", u"failed, see http://www.plovex.com/kit/e1 now",
         u"failed, see http://www.plovex.com/support.html",
         u"failed, see http://www.plovex.com/support.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(txt::ToUtf8(SimplifyPop3Error(c.in)), txt::ToUtf8(c.pop3));
        EXPECT_EQ(txt::ToUtf8(SimplifyImapError(c.in)), txt::ToUtf8(c.imap));
    }
}

TEST(ServerErrorText, HideSecret) {
    EXPECT_EQ(HideSecret(u"NO bad pw s3cret!", u"s3cret!"), u"NO bad pw ****");
    EXPECT_EQ(HideSecret(u"NO bad", u""), u"NO bad");
}

}  // namespace
