#include "platform/odbc/connect_password.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/odbc/connect_string.h"
#include "platform/text/utf.h"

namespace {

using Forms = std::vector<std::u16string>;

// Braces as the driver manager and psqlODBC read them: "}}" is one "}".
TEST(ConnectString, BracedValuesReadDoubledBraces) {
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(odbc::ConnectStringPairs(u"DRIVER={A}}B};PWD={Secret}}Pass99};UID=max"),
              (Pairs{{u"DRIVER", u"A}B"}, {u"PWD", u"Secret}Pass99"}, {u"UID", u"max"}}));
    EXPECT_EQ(odbc::ConnectStringPairs(u"PWD={x}}}"), (Pairs{{u"PWD", u"x}"}}));
    EXPECT_EQ(odbc::ConnectStringPairs(u"PWD={open;UID=max"), (Pairs{{u"PWD", u"open;UID=max"}}));
    const auto pairs = odbc::ReadConnectString(u"PWD={a}}b};UID=m}x");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].written, u"{a}}b}");
    EXPECT_TRUE(pairs[0].braced);
    EXPECT_EQ(pairs[1].value, u"m}x");
    EXPECT_FALSE(pairs[1].braced);
}

// What psqlODBC 13 sends for each value (seen on the wire of a server that asks for the
// password in clear text).
TEST(ConnectPassword, PsqlOdbcDecodesUnbracedValues) {
    const struct {
        const char16_t* value;
        const char16_t* sent;
    } cases[] = {
        {u"Secret+Pass99x", u"Secret Pass99x"},
        {u"Secret%41Pass99", u"SecretAPass99"},
        {u"%c3%A4rger", u"\u00e4rger"},
        {u"Sh0rt7!", u"Sh0rt7!"},
        {u"a}b", u"a}b"},
        {u"a%4", u"a\x10"},   // an escape cut short counts the missing digit from "0"
        {u"ab%00cd", u"ab"},  // a zero byte ends it
        {u"\u00e4+\u00f6", u"\u00e4 \u00f6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(txt::ToUtf8(odbc::PsqlDecodedPassword(c.value)), txt::ToUtf8(c.sent))
            << txt::ToUtf8(c.value);
    }
}

TEST(ConnectPassword, EveryFormOfEveryPassword) {
    const struct {
        const char16_t* connectString;
        Forms forms;
    } cases[] = {
        {u"DSN=x;PWD=Secret+Pass99x", {u"Secret+Pass99x", u"Secret Pass99x"}},
        {u"DSN=x;PWD={Secret}}Pass99}", {u"{Secret}}Pass99}", u"Secret}Pass99", u"Secret}}Pass99"}},
        {u"DSN=x;Pwd={a+b}", {u"{a+b}", u"a+b"}},
        {u"DSN=x;PWD=Sh0rt7!", {u"Sh0rt7!"}},
        {u"password=a%41;UID=max;pwd=b", {u"a%41", u"aA", u"b"}},
        {u"DSN=x;PWD=%00", {u"%00"}},
        {u"DSN=x;PWD=;UID=max;PASSWORDS=no", {}},
        // A braced value that ends the string is psqlODBC's up to the end, a lone "}" in it
        // included; the driver manager ends it at that "}".
        {u"DSN=x;Pwd={Secret}Pass99}",
         {u"{Secret}", u"Secret", u"{Secret}Pass99}", u"Secret}Pass99"}},
        {u"DSN=x;PWD={ab}cdefghij}", {u"{ab}", u"ab", u"{ab}cdefghij}", u"ab}cdefghij"}},
        // With a ";" after it psqlODBC refuses a lone "}" (nothing is sent).
        {u"PWD={ab}c;d}", {u"{ab}", u"ab"}},
        {u"PWD={ab}cd};UID=max", {u"{ab}", u"ab"}},
        {u"PWD={a}};UID=m};Database=x", {u"{a}};UID=m}", u"a};UID=m", u"a}};UID=m"}},
        // A brace left open: psqlODBC decodes the value, brace and all.
        {u"DSN=x;PWD={a%41", {u"{a%41", u"a%41", u"{aA"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(odbc::PasswordForms(c.connectString), c.forms) << txt::ToUtf8(c.connectString);
    }
}

// A password is written so that the driver manager and psqlODBC read it back as typed; a
// password no driver changes stays as it is. (Checked against the real driver in the
// target dialog's tests.)
TEST(ConnectPassword, WrittenSoThatDriversReadItBackUnchanged) {
    const struct {
        const char16_t* password;
        const char16_t* written;
    } cases[] = {
        {u"Plain-Pw_1!", u"Plain-Pw_1!"},
        {u"Secret+Pass99", u"{Secret+Pass99}"},
        {u"100%", u"{100%}"},
        {u"Secret}Pass99", u"{Secret}}Pass99}"},
        {u"}", u"{}}}"},
        {u"{x", u"{{x}"},
        {u"a;b=c", u"{a;b=c}"},
        {u" lead", u"{ lead}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.password));
        const std::u16string written = odbc::PasswordConnectValue(c.password);
        EXPECT_EQ(txt::ToUtf8(written), txt::ToUtf8(c.written));
        const auto pairs = odbc::ReadConnectString(u"DSN=x;PWD=" + written + u";UID=max");
        ASSERT_EQ(pairs.size(), 3u);
        const std::u16string sent =
            pairs[1].braced ? pairs[1].value : odbc::PsqlDecodedPassword(pairs[1].value);
        EXPECT_EQ(txt::ToUtf8(sent), txt::ToUtf8(c.password));
        EXPECT_EQ(pairs[2].value, u"max");
    }
}

}  // namespace
