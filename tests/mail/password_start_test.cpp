// Whole unattended runs of the program zarvindo with servers that quote the password back:
// the run log and the program's output show no long password, in any form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start_up.h"
#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/refusing_login.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

class PasswordStart : public MailRunTest {};

// Connection "A" reads the real Dovecot into a PostgreSQL server that quotes the target
// password back in its refusal; "B" reads an IMAP server that echoes the LOGIN command,
// the password in its quoted form, into an SQLite file; "C" reads the real Dovecot into
// the SQLite file and writes its order.
TEST_F(PasswordStart, ServersQuotingThePasswordBackLeaveNoTraceInTheRunLog) {
    const std::string targetPassword = "Lang-Geheim-Pg-2024";
    fixtures::ScriptedServer postgres([&](fixtures::ServerConnection& c) {
        fixtures::RefusePostgresLogin(
            c, "password authentication failed (got \"" + targetPassword + "\")");
    });
    const std::u16string mailPassword = u"Pa\"ss\\word99";
    const std::u16string quotedMailPassword = u"Pa\\\"ss\\\\word99";
    fixtures::ScriptedServer imapEcho(
        [](fixtures::ServerConnection& c) { fixtures::RefuseImapLogin(c, "you sent ", true); });

    const auto box = NewMailbox();
    Drop(box, 1701);
    const std::u16string target = SqliteTarget();

    auto a = Orders(AddAccount(box, runsetup::kImapTls),
                    txt::FromUtf8("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                  std::to_string(postgres.Port()) +
                                  ";Database=shop;UID=max;PWD=" + targetPassword));
    a.name = u"A";
    AddConnection(a);
    runsetup::AccountSpec echoAccount;
    echoAccount.serverType = runsetup::kImap;
    echoAccount.server = u"localhost";
    echoAccount.port = imapEcho.Port();
    echoAccount.user = txt::FromUtf8(box.user);
    echoAccount.password = mailPassword;
    auto b = Orders(runsetup::AddAccount(state_, echoAccount), target);
    b.name = u"B";
    AddConnection(b);
    auto c = Orders(AddAccount(box, runsetup::kImapTls), target);
    c.name = u"C";
    AddConnection(c);
    state_.configDatabase.Close();

    MarkLog();
    const auto r = runsetup::RunChild(txt::ToUtf8(ProgramPath()), {"/silent"}, Env());
    EXPECT_EQ(r.exitCode, kExitConnectionFailed) << r.output;
    const std::u16string log = RunLogText();
    SCOPED_TRACE(txt::ToUtf8(log));
    EXPECT_TRUE(txt::Contains(log, UiText(1440) + u" ")) << txt::ToUtf8(log);
    EXPECT_TRUE(txt::Contains(log, u"password authentication failed (got \"****\")"));
    EXPECT_EQ(Occurrences(log, UiText(1410) + u" NO you sent \"" + txt::FromUtf8(box.user) +
                                   u"\" \"****\"\n"),
              1);
    EXPECT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"1701"}));
    for (const std::u16string& trace :
         {txt::FromUtf8(targetPassword), std::u16string(u"Geheim-Pg"), mailPassword,
          quotedMailPassword, std::u16string(u"word99")}) {
        EXPECT_FALSE(txt::Contains(log, trace)) << txt::ToUtf8(trace);
        EXPECT_EQ(r.output.find(txt::ToUtf8(trace)), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace mailtest
