// Runs and sample fetches against servers that answer in ways Dovecot never does: an IMAP
// server that leaves out the flags of a message, a POP3 server that refuses to show a header.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "core/texts/ui_text.h"
#include "mail/mail_transport.h"
#include "mail/sample_fetch.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

using fixtures::ScriptedServer;
using fixtures::ServerConnection;

std::string HeaderOf(const std::string& raw) {
    return raw.substr(0, raw.find("\r\n\r\n") + 4);
}

std::string Literal(const std::string& bytes) {
    return "{" + std::to_string(bytes.size()) + "}\r\n" + bytes;
}

// The words of a command line after its tag, the first one upper-cased.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string Upper(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 'a' + 'A');
        }
    }
    return text;
}

// An IMAP INBOX of two orders: message 1 with its flags, message 2 (the newest) without
// them. Records the UIDs fetched in full.
class FlaglessImapServer {
  public:
    FlaglessImapServer()
        : first_(runsetup::OrderMail(runsetup::SampleOrder(1501))),
          second_(runsetup::OrderMail(runsetup::SampleOrder(1502))),
          server_([this](ServerConnection& c) { Serve(c); }) {}

    int Port() const { return server_.Port(); }
    std::set<std::string> FetchedUids() {
        const std::lock_guard lock(mutex_);
        return fetched_;
    }

  private:
    void Serve(ServerConnection& c) {
        c.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
        while (const auto line = c.ReadLine()) {
            const std::string tag = ServerConnection::TagOf(*line);
            const auto w = Words(line->substr(std::min(line->size(), tag.size() + 1)));
            const std::string verb = w.empty() ? "" : Upper(w[0]);
            if (verb == "SELECT") {
                c.Send("* 2 EXISTS\r\n" + tag + " OK [READ-WRITE] Select completed.\r\n");
            } else if (verb == "FETCH") {
                c.Send("* 1 FETCH (UID 11 FLAGS (\\Seen) BODY[HEADER] " +
                       Literal(HeaderOf(first_)) + ")\r\n* 2 FETCH (UID 12 BODY[HEADER] " +
                       Literal(HeaderOf(second_)) + ")\r\n" + tag + " OK Fetch completed.\r\n");
            } else if (verb == "UID" && w.size() > 2 && w[1] == "FETCH") {
                {
                    const std::lock_guard lock(mutex_);
                    fetched_.insert(w[2]);
                }
                const bool first = w[2] == "11";
                c.Send(std::string("* ") + (first ? "1" : "2") + " FETCH (UID " + w[2] +
                       " FLAGS () BODY[] " + Literal(first ? first_ : second_) + ")\r\n" + tag +
                       " OK Fetch completed.\r\n");
            } else if (verb == "LOGOUT") {
                c.Send("* BYE Logging out\r\n" + tag + " OK Logout completed.\r\n");
                return;
            } else {
                c.Send(tag + " OK Done.\r\n");
            }
        }
    }

    const std::string first_;
    const std::string second_;
    std::mutex mutex_;
    std::set<std::string> fetched_;
    ScriptedServer server_;
};

class OddServers : public MailRunTest {};

TEST_F(OddServers, ImapMessageWithoutFlagsIsPassedOver) {
    FlaglessImapServer imap;
    runsetup::AccountSpec a;
    a.serverType = runsetup::kImap;
    a.server = u"127.0.0.1";
    a.port = imap.Port();
    a.user = u"user";
    a.password = u"secret";
    const int account = runsetup::AddAccount(state_, a);
    const std::u16string target = SqliteTarget();
    Run(AddConnection(Orders(account, target)));
    EXPECT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"1501"}))
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(imap.FetchedUids(), (std::set<std::string>{"11"}));

    // Nor is it the sample, although it is the newest.
    AccountValues values;
    values.serverType = runsetup::kImap;
    values.server = a.server;
    values.port = a.port;
    values.user = a.user;
    values.password = a.password;
    fixtures::FakeMessageBoxes boxes;
    const auto sample =
        FetchSampleImapMessage(ConnectionValues{}, values, MailTransport(state_), boxes);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->Subject(), u"Order 1501");
}

// A POP3 mailbox of `mails` (message n is mails[n-1]) that refuses the command and message
// number `refused` ("TOP 3", "RETR 1") and records every command line.
void ServePop3(ServerConnection& c, const std::vector<std::string>& mails,
               const std::string& refused, std::set<std::string>& commands) {
    c.Send("+OK ready\r\n");
    while (const auto line = c.ReadLine()) {
        const auto w = Words(*line);
        commands.insert(*line);
        const bool fetch = w.size() > 1 && (w[0] == "TOP" || w[0] == "RETR");
        if (w.empty()) {
            c.Send("-ERR\r\n");
        } else if (w[0] == "STAT") {
            c.Send("+OK " + std::to_string(mails.size()) + " 3000\r\n");
        } else if (w[0] == "UIDL") {
            std::string list = "+OK\r\n";
            for (std::size_t i = 1; i <= mails.size(); ++i) {
                list += std::to_string(i) + " u" + std::to_string(i) + "\r\n";
            }
            c.Send(list + ".\r\n");
        } else if (w[0] == "CAPA") {
            c.Send("+OK\r\nTOP\r\nUIDL\r\nPIPELINING\r\n.\r\n");
        } else if (fetch && w[0] + " " + w[1] == refused) {
            c.Send("-ERR Message cannot be shown.\r\n");
        } else if (fetch) {
            const std::string& mail = mails.at(std::stoul(w[1]) - 1);
            c.Send("+OK\r\n" + (w[0] == "TOP" ? HeaderOf(mail) : mail) + ".\r\n");
        } else if (w[0] == "QUIT") {
            c.Send("+OK Bye\r\n");
            return;
        } else {
            c.Send("+OK\r\n");
        }
    }
}

// Three messages; the newest one's header is refused, the one before it is a newsletter
// and the oldest an order.
void ServeRefusedHeader(ServerConnection& c, std::set<std::string>& commands) {
    runsetup::MailOptions news;
    news.subject = "Newsletter";
    ServePop3(c,
              {runsetup::OrderMail(runsetup::SampleOrder(1601)),
               runsetup::OrderMail(runsetup::SampleOrder(1602), news),
               runsetup::OrderMail(runsetup::SampleOrder(1603))},
              "TOP 3", commands);
}

TEST_F(OddServers, RefusedPop3HeaderEndsTheSampleFetch) {
    std::set<std::string> commands;
    AccountValues a;
    a.serverType = runsetup::kPop3;
    a.server = u"127.0.0.1";
    a.user = u"user";
    a.password = u"secret";
    a.maxMsg = 1;  // batches 2-3, 1-2, 1-1
    ConnectionValues c;
    c.filter = u"<SENDER></SENDER><SUBJECT>Order</SUBJECT><IGNORE></IGNORE>";
    {
        // Gone (its thread joined) before the commands are read.
        ScriptedServer pop3([&](ServerConnection& conn) { ServeRefusedHeader(conn, commands); });
        a.port = pop3.Port();
        fixtures::FakeMessageBoxes boxes;
        EXPECT_FALSE(FetchSamplePop3Message(c, a, MailTransport(state_), boxes));
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_TRUE(commands.count("TOP 2 2"));
    EXPECT_FALSE(commands.count("TOP 1 2")) << "the walk went on to the next batch";
    EXPECT_FALSE(commands.count("RETR 1"));
}

// Two orders; the server refuses to send the whole of the first one. The second is written
// and deleted; the first stays and the run does not count as done.
TEST_F(OddServers, AMessageTheServerWillNotSendCountsAsNotWritten) {
    std::set<std::string> commands;
    const std::u16string target = SqliteTarget();
    {
        ScriptedServer pop3([&](ServerConnection& conn) {
            ServePop3(conn,
                      {runsetup::OrderMail(runsetup::SampleOrder(1701)),
                       runsetup::OrderMail(runsetup::SampleOrder(1702))},
                      "RETR 1", commands);
        });
        runsetup::AccountSpec a;
        a.serverType = runsetup::kPop3;
        a.server = u"127.0.0.1";
        a.port = pop3.Port();
        a.user = u"user";
        a.password = u"secret";
        auto orders = Orders(runsetup::AddAccount(state_, a), target);
        orders.oldMsg = 1;
        Run(AddConnection(orders));
    }
    EXPECT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"1702"}))
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(state_.runUnwritten, 1);
    EXPECT_EQ(state_.runFailures, 0);
    EXPECT_TRUE(commands.count("DELE 2"));
    EXPECT_FALSE(commands.count("DELE 1"));
}

}  // namespace
}  // namespace mailtest
