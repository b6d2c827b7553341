// Runs against servers that misbehave on purpose: endless data for one command, a mailbox
// that claims billions of messages and delivers none, keep-alive lines in place of an
// answer, a message sent a byte now and then. Each session ends within its bound with one
// clear line, the log stays small, and the run goes on with the next connection.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/config/connection_store.h"
#include "core/texts/ui_text.h"
#include "mail/session_log.h"
#include "platform/ini/ini_file.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

using fixtures::ScriptedServer;
using fixtures::ServerConnection;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Sends `piece` every `pause` until the client goes away (or 60 s pass).
void Trickle(ServerConnection& c, const std::string& piece, std::chrono::milliseconds pause) {
    // Sends `piece` until Send reports failure, which is how the loop notices the client has gone;
    // the 60-second end bounds the server thread if the client never disconnects.
    const auto end = Clock::now() + 60s;
    while (Clock::now() < end && c.Send(piece)) {
        std::this_thread::sleep_for(pause);
    }
}

// Builds an IMAP literal: the byte count in braces, CRLF, then the bytes themselves, so "abc"
// becomes "{3}\r\nabc"; the count is in bytes, not characters.
std::string Literal(const std::string& bytes) {
    return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes;
}

// Keeps the header block with its blank line, so "A: b\r\n\r\nbody" gives "A: b\r\n\r\n".
std::string HeaderOf(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n\r\n") + 4);
}

// TrickledMessage has no branch of its own: it answers SELECT and FETCH like a good server and
// only misbehaves at UID FETCH.
enum class Imap { EndlessData, NoHeaders, KeepAlive, TrickledMessage, OneHeaderOf30 };

// An IMAP server whose folder holds three orders (or claims 4294967295 messages) and that
// misbehaves as `mode` says.
void ServeImap(ServerConnection& c, Imap mode) {
    std::vector<std::string> mails;
    for (int order = 1701; order <= 1703; ++order) {
        mails.push_back(runsetup::OrderMail(runsetup::SampleOrder(order)));
    }
    // 8 << 20 is 8388608 bytes of 'x', built only for EndlessData; every other mode gets an empty
    // string.
    const std::string big(mode == Imap::EndlessData ? 8 << 20 : 0, 'x');
    c.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
    while (const auto line = c.ReadLine()) {
        const std::string tag = ServerConnection::TagOf(*line);
        // The command is the text after the tag and one space; the min keeps substr in range when
        // a line is shorter than its tag plus the space.
        const std::string command = line->substr(std::min(line->size(), tag.size() + 1));
        if (command.starts_with("SELECT")) {
            // The EXISTS count is what the client plans its header fetches from; only NoHeaders
            // and OneHeaderOf30 claim more messages than they deliver.
            const char* exists = mode == Imap::NoHeaders       ? "* 4294967295"
                                 : mode == Imap::OneHeaderOf30 ? "* 30"
                                                               : "* 3";
            c.Send(std::string(exists) + " EXISTS\r\n" + tag + " OK [READ-WRITE] done\r\n");
        } else if (command.starts_with("FETCH")) {
            if (mode == Imap::EndlessData) {
                const std::string head =
                    "* 1 FETCH (UID 1 BODY[HEADER] {" + std::to_string(big.size()) + "}\r\n";
                // Resends the same 8 MiB header response up to 999 times without ever sending the
                // tagged OK, so the command cannot complete; the loop stops as soon as a Send
                // fails, and returning closes the connection.
                for (int n = 1; n < 1000 && c.Send(head) && c.Send(big) && c.Send(")\r\n"); ++n) {
                }
                return;
            }
            if (mode == Imap::NoHeaders) {
                // Completes the FETCH with no untagged data, so every claimed message is left
                // without a header.
                c.Send(tag + " OK Fetch completed.\r\n");
            } else if (mode == Imap::KeepAlive) {
                // Untagged OK lines every 200 ms look like activity, but the tagged answer the
                // client waits for never arrives.
                Trickle(c, "* OK still here\r\n", 200ms);
                return;
            } else {
                std::string reply;
                // OneHeaderOf30 shows one header out of the 30 it claims; UIDs are the index plus
                // 11, so 11, 12 and 13 here.
                const std::size_t shown = mode == Imap::OneHeaderOf30 ? 1 : mails.size();
                for (std::size_t i = 0; i < shown; ++i) {
                    reply += "* " + std::to_string(i + 1) + " FETCH (UID " +
                             std::to_string(i + 11) + " FLAGS () BODY[HEADER] " +
                             Literal(HeaderOf(mails[i])) + ")\r\n";
                }
                c.Send(reply + tag + " OK Fetch completed.\r\n");
            }
        } else if (command.starts_with("UID FETCH") && mode == Imap::OneHeaderOf30) {
            c.Send("* 1 FETCH (UID 11 FLAGS () BODY[] " + Literal(mails[0]) + ")\r\n" + tag +
                   " OK done\r\n");
        } else if (command.starts_with("UID FETCH")) {
            // Announces a literal the size of the whole first message, then sends one 'x' every
            // 300 ms, so the body never completes in time.
            c.Send("* 1 FETCH (UID 11 FLAGS () BODY[] {" + std::to_string(mails[0].size()) +
                   "}\r\n");
            Trickle(c, "x", 300ms);
            return;
        } else if (command.starts_with("LOGOUT")) {
            c.Send("* BYE bye\r\n" + tag + " OK done\r\n");
            return;
        } else {
            // LOGIN and any other command get a bare tagged OK.
            c.Send(tag + " OK done\r\n");
        }
    }
}

// A POP3 server that claims 2147483647 messages and shows none.
void ServeEmptyPop3(ServerConnection& c) {
    c.Send("+OK ready\r\n");
    while (const auto line = c.ReadLine()) {
        if (line->starts_with("STAT")) {
            // Claims 2147483647 messages totalling 1 octet; UIDL and CAPA are refused and every
            // TOP fails, so no header ever arrives.
            c.Send("+OK 2147483647 1\r\n");
        } else if (line->starts_with("UIDL") || line->starts_with("CAPA")) {
            c.Send("-ERR not here\r\n");
        } else if (line->starts_with("TOP")) {
            c.Send("-ERR no such message\r\n");
        } else if (line->starts_with("QUIT")) {
            c.Send("+OK bye\r\n");
            return;
        } else {
            c.Send("+OK\r\n");
        }
    }
}

class HostileServers : public MailRunTest {};

// Reads the per-kind cap of logged lines so the expectation below follows SessionLog rather than a
// copied number.
std::int64_t SessionLogShown() {
    return SessionLog::kShownPerKind;
}

TEST_F(HostileServers, SessionEndsWithinItsBoundAndTheRunGoesOn) {
    // Four-second command base: a command may take 4 s, then 2-s windows of 8 KiB/s.
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"MAILCOMMANDSECONDS", u"4"));
    struct Case {
        const char* name;
        bool pop3;
        Imap mode;
        std::u16string line;  // the clear line that ends the session
        double seconds;       // the bound
    };
    const std::vector<Case> cases = {
        {"endless data for one command", false, Imap::EndlessData,
         u"more data than one command may collect", 60},
        {"4294967295 messages, none delivered", false, Imap::NoHeaders,
         u"The server sent no message header for 1-100; the session ends.", 10},
        {"2147483647 POP3 messages, none delivered", true, Imap::NoHeaders,
         u"The server sent no message header for 1-100; the session ends.", 10},
        {"keep-alive lines in place of headers", false, Imap::KeepAlive,
         u"did not complete the command within its time limit", 30},
        {"message sent a byte now and then", false, Imap::TrickledMessage,
         u"The connection to the server was lost; the session ends", 30},
    };
    // Numbers each case: the first uses hostile1800.db and names "1800", drops order 1801 into the
    // good mailbox, and then expects order_no "1801".
    int order = 1800;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures the case by reference; that is fine because the server lives only
        // within this loop iteration.
        ScriptedServer hostile(
            [&](ServerConnection& conn) {
                if (c.pop3) {
                    ServeEmptyPop3(conn);
                } else {
                    ServeImap(conn, c.mode);
                }
            },
            std::nullopt, 60000);
        runsetup::AccountSpec a;
        a.serverType = c.pop3 ? runsetup::kPop3 : runsetup::kImap;
        a.port = hostile.Port();
        a.user = u"user";
        a.password = u"secret";
        const std::u16string target = SqliteTarget("hostile" + std::to_string(order) + ".db");
        // The hostile connection is added first, so the good one must still run after the hostile
        // session has failed.
        auto first = Orders(runsetup::AddAccount(state_, a), target);
        first.name = u"A hostile " + txt::FromUtf8(std::to_string(order));
        const auto box = NewMailbox();
        auto second = Orders(AddAccount(box, runsetup::kImap), target);
        second.name = u"B good " + txt::FromUtf8(std::to_string(order));
        const int firstId = AddConnection(first);
        const int secondId = AddConnection(second);
        Drop(box, ++order);

        const auto start = Clock::now();
        Run();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const auto log = RunLog();
        const std::u16string text = RunLogText();
        EXPECT_LT(took, c.seconds) << txt::ToUtf8(text);
        // Exactly one occurrence: the session must end on its clear line instead of repeating it.
        EXPECT_EQ(Occurrences(text, c.line), 1) << txt::ToUtf8(text);
        EXPECT_LT(log.size(), 60U) << txt::ToUtf8(text);
        // Only the hostile session counts as a failure; the good connection must not add one.
        EXPECT_EQ(state_.runFailures, 1);
        // The good connection ran after it and wrote its message.
        EXPECT_EQ(TargetCount(target), 1) << txt::ToUtf8(text);
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  std::vector<std::u16string>{txt::FromUtf8(std::to_string(order))});
        // Deleting both connections keeps the next case's Run from repeating this case's
        // connections.
        EXPECT_EQ(DeleteConnection(state_, firstId), 1);
        EXPECT_EQ(DeleteConnection(state_, secondId), 1);
    }
}

// Every message but the first has no header: the first few misses are logged, then one
// line counts the rest; the message that is there is written.
TEST_F(HostileServers, RepeatedLinesOfASessionAreCapped) {
    ScriptedServer server([](ServerConnection& c) { ServeImap(c, Imap::OneHeaderOf30); });
    runsetup::AccountSpec a;
    a.port = server.Port();
    a.user = u"user";
    a.password = u"secret";
    const std::u16string target = SqliteTarget();
    Run(AddConnection(Orders(runsetup::AddAccount(state_, a), target)));
    const std::u16string text = RunLogText();
    EXPECT_EQ(Occurrences(text, UiText(1423)), SessionLogShown() + 1) << txt::ToUtf8(text);
    // 30 messages are claimed and one is delivered, so 29 lack a header; the summary line accounts
    // for 24 of them.
    EXPECT_EQ(Occurrences(text, u"24 more such lines were not logged."), 1) << txt::ToUtf8(text);
    // The delivered message, order 1701, is still written despite the 29 misses.
    EXPECT_EQ(TargetColumn(target, u"order_no"), std::vector<std::u16string>{u"1701"});
    EXPECT_EQ(state_.runFailures, 0);
}

}  // namespace
}  // namespace mailtest
