/*
 * Checks that SimplifyPop3Error and SimplifyImapError shorten raw connection-error logs into one
 * readable text for each protocol. The first test runs with no UI texts loaded, so known failures
 * come out in English and other input is cut down around markers that differ per protocol. The
 * second test loads each shipped language file and expects the same failures to map to UI texts
 * 1582 to 1585. UiTexts is global state, so both tests clear it.
 */
#include "mail/server_error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

// Expected by both variants in the "refused" case.
constexpr const char16_t* kRefused =
    u"The connection was refused: nothing accepts connections at this host and port.";

// Language files are read from the res folder under the build directory that ZV_BINARY_DIR names.
std::u16string ShippedLanguageFile(const char* name) {
    return txt::FromUtf8(std::string(ZV_BINARY_DIR) + "/res/" + name);
}

// Without a language file what happened is said in English.
TEST(ServerErrorText, BothVariants) {
    // Drops any texts a previous test loaded, so only the English fallbacks can apply.
    UiTexts().Clear();
    struct Case {
        const char* name;
        std::u16string in;
        // The two variants can differ: for "login marker only for imap" the IMAP text starts after
        // the loginResponse marker ("a NO y"), while POP3 returns the whole input.
        std::u16string pop3, imap;
    } cases[] = {
        {"server line", u"Login\r\n  serverResponse: -ERR [AUTH] bad\r\n", u"-ERR [AUTH] bad;",
         u"-ERR [AUTH] bad;"},
        {"host not found", u"Connecting\r\n  WSAHOST_NOT_FOUND: The host name has no address.",
         u"The host name was not found.", u"The host name was not found."},
        {"refused", u"Connect function failed.\r\n  Nothing is listening at the remote host:port",
         kRefused, kRefused},
        {"timeout", u"x\r\nSocket operation timeout.\r\n", u"The server did not answer in time.",
         u"The server did not answer in time."},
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
        // Comparing as UTF-8 keeps gtest's failure output readable.
        EXPECT_EQ(txt::ToUtf8(SimplifyPop3Error(c.in)), txt::ToUtf8(c.pop3));
        EXPECT_EQ(txt::ToUtf8(SimplifyImapError(c.in)), txt::ToUtf8(c.imap));
    }
}

// What happened is said in the UI language: a refused port as a refused connection.
TEST(ServerErrorText, WhatHappenedInTheUiLanguage) {
    const struct {
        std::u16string in;
        int text;
    } cases[] = {
        {u"Connecting\r\n  WSAHOST_NOT_FOUND: The host name has no address.", 1582},
        {u"Connect function failed.\r\nhostname: 127.0.0.1\r\nport: 9\r\nNothing is listening "
         u"at the remote host:port",
         1583},
        {u"Read failed.\r\nSocket operation timeout.", 1584},
        {u"loginResponse: a2 NO [AUTHENTICATIONFAILED] Authentication failed.", 1585},
    };
    // Each shipped file is paired with the word its text 1583 must contain.
    for (const auto& [file, refused] :
         {std::pair{"english.lang", u"refused"}, std::pair{"deutsch.lang", u"abgewiesen"}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(LoadLanguageFile(ShippedLanguageFile(file)));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_FALSE(UiText(c.text).empty());
            EXPECT_EQ(txt::ToUtf8(SimplifyPop3Error(c.in)), txt::ToUtf8(UiText(c.text)));
            EXPECT_EQ(txt::ToUtf8(SimplifyImapError(c.in)), txt::ToUtf8(UiText(c.text)));
        }
        // The refused-port case must be worded as a refused connection in that language.
        EXPECT_TRUE(txt::Contains(UiText(1583), refused));
    }
    // Leaves no language loaded for later tests.
    UiTexts().Clear();
}

}  // namespace
