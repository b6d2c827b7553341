#include "platform/text/secret_word.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"

namespace {

// Short passwords are ordinary letters and numbers of a server's text: inside other words
// they stay, since hiding them there cut the text apart and showed the password by its
// gaps.
TEST(SecretWord, ShortPasswordsInsideOtherWordsLeaveTheTextAsItIs) {
    const std::u16string texts[] = {
        u"Login at the IMAP server failed: Authentication failed.",
        u"Die Anmeldung am IMAP-Server ist fehlgeschlagen",
        u"connection to server at \"127.0.0.1\", port 5432 failed",
        u"NO bad e-mail address rejected",
        u"Authentication failed at port 143",
        u"NO \"max\" \"xa\\\"by\" rejected",
    };
    for (const char16_t* secret :
         {u"", u"e", u"er", u"on", u"p", u"1", u"0.0", u"ail", u"a\"b", u"\\\"\\", u"-", u"!"}) {
        for (const std::u16string& text : texts) {
            EXPECT_EQ(txt::HideSecretWord(text, secret), text) << txt::ToUtf8(secret);
        }
    }
}

// A password of any length that stands whole, between quotes or as a word of its own.
TEST(SecretWord, ShortPasswordHiddenWhereItStandsWhole) {
    const struct {
        const char16_t* text;
        const char16_t* secret;
        const char16_t* hidden;
    } cases[] = {
        {u"password authentication failed (got \"Sh0rt7!\")", u"Sh0rt7!",
         u"password authentication failed (got \"****\")"},
        {u"NO you sent Sh0rt7! (Sh0rt7!).", u"Sh0rt7!", u"NO you sent **** (****)."},
        {u"NO password e rejected", u"e", u"NO password **** rejected"},
        {u"NO 'e' rejected, e-mail kept", u"e", u"NO '****' rejected, e-mail kept"},
        {u"Authentication failed on port 143", u"143", u"Authentication failed on port ****"},
        // Only ".", "-", "_" and "'" join two words; ":", "/" and "=" end one.
        {u"login pass:hunter2 as bob/hunter2, user=bob,pw=hunter2", u"hunter2",
         u"login pass:**** as bob/****, user=bob,pw=****"},
        // Signs alone: between blanks or quotes, not beside other signs or letters.
        {u"NO - \"-\" - rejected", u"-", u"NO **** \"****\" **** rejected"},
        {u"NO you sent !#$%&* as password", u"!#$%&*", u"NO you sent **** as password"},
        {u"!#$%&*+ rejected, '!#$%&*+' too", u"!#$%&*+", u"**** rejected, '****' too"},
        {u"NO (!#$%&*) x!#$%&* !#$%&*! !#$%&*-", u"!#$%&*", u"NO (!#$%&*) x!#$%&* !#$%&*! !#$%&*-"},
        {u"NO -- e-mail -x", u"-", u"NO -- e-mail -x"},
        // The quoted forms of an IMAP LOGIN echoed back, in double or single quotes.
        {u"NO \"max\" \"a\\\"b\" rejected", u"a\"b", u"NO \"max\" \"****\" rejected"},
        {u"NO 'it\\'s' rejected", u"it's", u"NO '****' rejected"},
        // Inside a word, even beside the quotes, it stays.
        {u"NO \"Sh0rt7!x\" (xSh0rt7!)", u"Sh0rt7!", u"NO \"Sh0rt7!x\" (xSh0rt7!)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.text));
        EXPECT_EQ(txt::ToUtf8(txt::HideSecretWord(c.text, c.secret)), txt::ToUtf8(c.hidden));
        EXPECT_EQ(txt::HideSecretWord(txt::ToUtf8(c.text), txt::ToUtf8(c.secret)),
                  txt::ToUtf8(c.hidden));
    }
}

TEST(SecretWord, LongPasswordHiddenWhereverItStands) {
    const struct {
        const char16_t* text;
        const char16_t* secret;
        const char16_t* hidden;
    } cases[] = {
        {u"NO you sent Geheim-Wort-77", u"Geheim-Wort-77", u"NO you sent ****"},
        {u"Geheim-Wort-77 is wrong; Geheim-Wort-77.", u"Geheim-Wort-77", u"**** is wrong; ****."},
        {u"NO \"Geheim-Wort-77\" (Geheim-Wort-77)", u"Geheim-Wort-77", u"NO \"****\" (****)"},
        {u"Anmeldung mit «Passwört-ÄÖÜ» fehlgeschlagen", u"Passwört-ÄÖÜ",
         u"Anmeldung mit «****» fehlgeschlagen"},
        // Inside a longer word too: a server glued it onto other letters.
        {u"NO badpwZvLongPw4Rm8yW2isbad", u"ZvLongPw4Rm8yW2i", u"NO badpw****sbad"},
        {u"Authentication failed", u"thentica", u"Au****tion failed"},
        {u"xGeheim-Wort-77 Geheim-Wort-77y Geheim-Wort-77_", u"Geheim-Wort-77",
         u"x**** ****y ****_"},
        {u"ÄGeheimWort77", u"GeheimWort77", u"Ä****"},
        // An edge that is no letter or digit needs no bound.
        {u"pw:!secret-pw! end", u"!secret-pw!", u"pw:**** end"},
        {u"x!secret-pw!y", u"!secret-pw!", u"x****y"},
        {u"no password here", u"Geheim-Wort-77", u"no password here"},
        {u"NO bad pw s3cret!-Word", u"s3cret!-Word", u"NO bad pw ****"},
        // The quoted-string form of an IMAP LOGIN echoed back: hidden as a whole, and the
        // plain form beside it.
        {u"NO LOGIN \"max\" \"Pa\\\"ss\\\\word99\" failed", u"Pa\"ss\\word99",
         u"NO LOGIN \"max\" \"****\" failed"},
        {u"NO sent Pa\\\"ss\\\\word99, not Pa\"ss\\word99", u"Pa\"ss\\word99",
         u"NO sent ****, not ****"},
        {u"NO \"\\\"Geheim-Wort\\\\\" or \"Geheim-Wort\\", u"\"Geheim-Wort\\",
         u"NO \"****\" or ****"},
        {u"NO \"\\\\Geheim-Wort-77\\\\\"", u"\\Geheim-Wort-77\\", u"NO \"****\""},
        // The single-quoted form of a server that echoes in single quotes.
        {u"NO LOGIN 'max' 'it\\'s-my\\\\pass99' failed", u"it's-my\\pass99",
         u"NO LOGIN 'max' '****' failed"},
        {u"NO got 'it\\'s-my\\\\pass99'; it's-my\\pass99", u"it's-my\\pass99",
         u"NO got '****'; ****"},
        // The quoted form glued into a word as well.
        {u"NO xPa\\\"ss\\\\word99y", u"Pa\"ss\\word99", u"NO x****y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.text));
        EXPECT_EQ(txt::ToUtf8(txt::HideSecretWord(c.text, c.secret)), txt::ToUtf8(c.hidden));
        EXPECT_EQ(txt::HideSecretWord(txt::ToUtf8(c.text), txt::ToUtf8(c.secret)),
                  txt::ToUtf8(c.hidden));
    }
}

// Bytes of a server's text that are no UTF-8 stay as they are when the password is absent.
TEST(SecretWord, Utf8TextWithoutThePasswordIsUntouched) {
    EXPECT_EQ(txt::HideSecretWord(std::string("-ERR \xFF 'e' bad"), std::string("x")),
              "-ERR \xFF 'e' bad");
    const std::string raw = "-ERR \xFF\xFE bad";
    EXPECT_EQ(txt::HideSecretWord(raw, std::string("Geheim-Wort-77")), raw);
}

// The forms a driver makes of one password, hidden at once: the longest first, so that
// one inside another leaves nothing of it.
TEST(SecretWord, SeveralFormsAtOnce) {
    const std::vector<std::u16string> forms = {u"Secret", u"Secret}}Pass99", u"Secret}Pass99"};
    EXPECT_EQ(txt::ToUtf8(txt::HideSecretWords(
                  u"got \"Secret}Pass99\", sent Secret}}Pass99 and Secret", forms)),
              "got \"****\", sent **** and ****");
    EXPECT_EQ(txt::HideSecretWords(u"nothing here", {}), u"nothing here");
}

}  // namespace
