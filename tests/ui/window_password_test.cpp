// A run from the window against servers that quote the password back: PostgreSQL targets
// that quote what psqlODBC sent (decoded from "+" and "%41", "}}" read as "}", a lone "}"
// in a braced value that ends the string) in quotes or between blanks, an IMAP server that
// echoes the password in single quotes and one that glues it into a word. Neither the log
// list nor the log file shows any form of any password; the program's own sentences for a
// closed port and an unknown host read whole whatever the password.
#include <string>
#include <string_view>
#include <vector>

#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/refusing_login.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/window_fixture.h"

namespace uitest {
namespace {

std::size_t Occurrences(const std::u16string& text, std::u16string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::u16string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

TEST_F(WindowTest, NoFormOfAPasswordInTheLogListOrTheLogFile) {
    fixtures::ScriptedServer postgres(
        [](fixtures::ServerConnection& c) { fixtures::RefusePostgresPassword(c); });
    fixtures::ScriptedServer postgresBlanks([](fixtures::ServerConnection& c) {
        fixtures::RefusePostgresPassword(c, nullptr, "password ", " is not the one of user max");
    });
    fixtures::ScriptedServer imapSingly([](fixtures::ServerConnection& c) {
        fixtures::RefuseImapLoginQuotingSingly(c, "you sent ");
    });
    fixtures::ScriptedServer imapGlued([](fixtures::ServerConnection& c) {
        fixtures::RefuseImapLoginGluing(c, "badpw", "isbad");
    });
    Start();
    const auto add = [&](const std::u16string& mailPassword, const std::u16string& target,
                         const std::u16string& host = u"localhost", int port = 0,
                         int serverType = runsetup::kImap) {
        runsetup::AccountSpec echo;
        echo.serverType = serverType;
        echo.server = host;
        echo.port = port != 0 ? port : imapSingly.Port();
        echo.user = u"max";
        echo.password = mailPassword;
        runsetup::ConnectionSpec spec;
        spec.accountId = runsetup::AddAccount(state_, echo);
        spec.connectString = target;
        spec.table = u"orders";
        spec.fields = runsetup::OrderFields(false);
        runsetup::AddConnection(state_, spec);
    };
    // The target is opened first: these end there.
    const std::string base =
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(postgres.Port()) +
        ";Database=shop;UID=max;PWD=";
    for (const char* password : {"Secret+Pass99x", "Secret%41Pass99", "{Secret}}Pass99}", "Sh0rt7!",
                                 "{Secret}Pass99}", "{ab}cdefghij}"}) {
        add(u"unused-Pw-1", txt::FromUtf8(base + password));
    }
    const std::string blanks = "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                               std::to_string(postgresBlanks.Port()) +
                               ";Database=shop;UID=max;PWD=";
    for (const char* password : {"{!#$%&*}", "{!#$%&*+}"}) {
        add(u"unused-Pw-1", txt::FromUtf8(blanks + password));
    }
    // Targets reached by no server: the driver's sentences stay whole.
    const int closed = fixtures::UnusedLoopbackPort();
    for (const char* password : {"port", "at", "on", "host"}) {
        add(u"unused-Pw-1",
            txt::FromUtf8("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                          std::to_string(closed) + ";Database=shop;UID=max;PWD=" + password));
        add(u"unused-Pw-1",
            txt::FromUtf8(std::string("DRIVER={PostgreSQL Unicode};Server=nohost.invalid;"
                                      "Database=shop;UID=max;PWD=") +
                          password));
    }
    // These end at the login.
    const std::u16string sqlite = runsetup::CreateOrdersTable(
        fixtures::SqliteConnectString((dir_.path() / "orders.db").string()), false);
    for (const char16_t* password : {u"it's-my\\pass99", u"it's"}) {
        add(password, sqlite);
    }
    add(u"ZvLongPw4Rm8yW2i", sqlite, u"localhost", imapGlued.Port());
    // Mail servers reached by no password: the program's own sentences stay whole.
    for (const char16_t* password : {u"port", u"at", u"host"}) {
        add(password, sqlite, u"127.0.0.1", closed, runsetup::kImap);
        add(password, sqlite, u"127.0.0.1", closed, runsetup::kPop3);
        add(password, sqlite, u"unknown host.invalid", 143, runsetup::kImap);
    }

    window_->OnRunButton();
    ASSERT_TRUE(ServeUntil([&] { return !state_.runInProgress; }));
    if (state_.runWorker.joinable()) {
        state_.runWorker.join();
    }
    Serve();
    const std::vector<std::u16string> list = LogListLines();
    const std::vector<std::u16string> file = LogFile();
    std::u16string listText, fileText;
    for (const auto& l : list) {
        listText += l + u"\n";
    }
    for (const auto& l : file) {
        fileText += l + u"\n";
    }
    SCOPED_TRACE(txt::ToUtf8(fileText));
    for (const std::u16string* text : {&listText, &fileText}) {
        EXPECT_GE(Occurrences(*text, u"password authentication failed (got \"****\")"), 6u)
            << txt::ToUtf8(*text);
        EXPECT_GE(Occurrences(*text, u"password **** is not the one of user max"), 2u)
            << txt::ToUtf8(*text);
        EXPECT_EQ(Occurrences(*text, UiText(1410) + u" NO you sent '****'"), 2u)
            << txt::ToUtf8(*text);
        EXPECT_EQ(Occurrences(*text, UiText(1410) + u" NO badpw****isbad"), 1u)
            << txt::ToUtf8(*text);
        for (const char16_t* form :
             {u"Secret+Pass99x", u"Secret Pass99x", u"Secret%41Pass99", u"SecretAPass99",
              u"Secret}}Pass99", u"Secret}Pass99", u"Sh0rt7!", u"it's-my", u"it\\'s", u"pass99",
              u"unused-Pw-1", u"}Pass99", u"cdefghij", u"!#$%&*", u"ZvLongPw4Rm8yW2i"}) {
            EXPECT_FALSE(txt::Contains(*text, form)) << txt::ToUtf8(form);
        }
        // Three passwords each: IMAP and POP3 at a closed port, IMAP at an unknown host.
        EXPECT_EQ(Occurrences(*text, UiText(1414) + u" " + UiText(1583)), 3u);
        EXPECT_EQ(Occurrences(*text, UiText(1415) + u" " + UiText(1583)), 3u);
        EXPECT_EQ(Occurrences(*text, UiText(1414) + u" " + UiText(1582)), 3u);
        EXPECT_GE(Occurrences(*text,
                              u"Is the server running on that host and accepting TCP/IP "
                              u"connections?"),
                  4u);
        EXPECT_GE(Occurrences(*text,
                              u"could not translate host name \"nohost.invalid\" to "
                              u"address"),
                  4u);
        EXPECT_GE(Occurrences(*text, u"connection to server at \"127.0.0.1\", port " +
                                         txt::FromUtf8(std::to_string(closed)) + u" failed"),
                  4u);
    }
}

}  // namespace
}  // namespace uitest
