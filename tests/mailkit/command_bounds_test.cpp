// Both clients against servers that never finish a reply: endless untagged data, keep-alive
// lines, a literal or a message sent a byte now and then. Each command ends within its
// bounds with one clear error and the connection dropped; a transfer that keeps moving
// completes.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/mailkit/command_deadline.h"
#include "platform/mailkit/imap_client.h"
#include "platform/mailkit/pop3_client.h"
#include "platform/text/utf.h"
#include "tests/fixtures/scripted_server.h"

namespace mailkit {
namespace {

using fixtures::ScriptedServer;
using fixtures::ServerConnection;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short figures, so that each case takes a few seconds.
ProtocolLimits QuickLimits() {
    ProtocolLimits l;
    l.commandBase = 2s;
    l.rateWindow = 1s;
    l.maxCommandBytes = std::size_t{2} << 20;
    l.maxCommandResponses = 5000;
    return l;
}

// Sends `piece` every `pause` until the client goes away (or 20 s pass).
void Trickle(ServerConnection& c, const std::string& piece, std::chrono::milliseconds pause) {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end && c.Send(piece)) {
        std::this_thread::sleep_for(pause);
    }
}

using Misbehaviour = std::function<void(ServerConnection&, const std::string& tag)>;

// An IMAP server that greets and answers the first FETCH with `fetch`.
ScriptedServer::Script ImapServer(Misbehaviour fetch) {
    return [fetch](ServerConnection& c) {
        c.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
        while (const auto line = c.ReadLine()) {
            const std::string tag = ServerConnection::TagOf(*line);
            if (line->find(" FETCH ") != std::string::npos) {
                fetch(c, tag);
                return;
            }
            c.Send(tag + " OK done\r\n");
        }
    };
}

// A POP3 server that logs in, has one message, and answers TOP with `top`.
ScriptedServer::Script Pop3Server(Misbehaviour top) {
    return [top](ServerConnection& c) {
        c.Send("+OK ready\r\n");
        while (const auto line = c.ReadLine()) {
            if (line->starts_with("STAT")) {
                c.Send("+OK 1 500\r\n");
            } else if (line->starts_with("UIDL")) {
                c.Send("+OK\r\n1 u1\r\n.\r\n");
            } else if (line->starts_with("TOP")) {
                top(c, "");
                return;
            } else {
                c.Send("+OK\r\n");
            }
        }
    };
}

std::string Header(std::size_t size) {
    std::string h = "Subject: x\r\nX-Fill: ";
    h.append(size > h.size() + 4 ? size - h.size() - 4 : 0, 'f');
    return h + "\r\n\r\n";
}

struct Case {
    const char* name;
    bool imap;
    Misbehaviour serve;
    const char* error;  // part of the last-error text; nullptr: the command succeeds
};

TEST(CommandBounds, EachCommandEndsWithinItsBounds) {
    const std::vector<Case> cases = {
        {"endless-fetch-data", true,
         [](ServerConnection& c, const std::string&) {
             const std::string h = Header(4096);
             for (int n = 1; n < 100000; ++n) {
                 if (!c.Send("* " + std::to_string(n) + " FETCH (UID " + std::to_string(n) +
                             " FLAGS () BODY[HEADER] {" + std::to_string(h.size()) + "}\r\n" + h +
                             ")\r\n")) {
                     return;
                 }
             }
         },
         "more data than one command may collect"},
        {"endless-untagged-lines", true,
         [](ServerConnection& c, const std::string&) {
             std::string many;
             for (int i = 0; i < 1000; ++i) {
                 many += "* OK noise\r\n";
             }
             Trickle(c, many, 1ms);
         },
         "more data than one command may collect"},
        {"keep-alive-lines", true,
         [](ServerConnection& c, const std::string&) { Trickle(c, "* OK still here\r\n", 100ms); },
         "within its time limit"},
        {"literal-a-byte-now-and-then", true,
         [](ServerConnection& c, const std::string&) {
             c.Send("* 1 FETCH (UID 1 BODY[HEADER] {100000}\r\n");
             Trickle(c, "x", 100ms);
         },
         "too slowly"},
        {"steady-literal", true,
         [](ServerConnection& c, const std::string& tag) {
             const std::string h = Header(300 * 1024);
             c.Send("* 1 FETCH (UID 7 FLAGS () BODY[HEADER] {" + std::to_string(h.size()) +
                    "}\r\n");
             for (std::size_t at = 0; at < h.size(); at += 30 * 1024) {
                 c.Send(h.substr(at, 30 * 1024));
                 std::this_thread::sleep_for(100ms);
             }
             c.Send(")\r\n" + tag + " OK done\r\n");
             c.WaitForClose();
         },
         nullptr},
        {"pop3-message-a-byte-now-and-then", false,
         [](ServerConnection& c, const std::string&) {
             c.Send("+OK\r\nSubject: x\r\n");
             Trickle(c, "x", 100ms);
         },
         "within its time limit"},
        {"pop3-status-line-never-ends", false,
         [](ServerConnection& c, const std::string&) { Trickle(c, "+", 100ms); },
         "within its time limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.imap ? ImapServer(c.serve) : Pop3Server(c.serve), std::nullopt,
                              20000);
        const auto start = Clock::now();
        bool ok = false;
        std::string error;
        bool connected = false;
        if (c.imap) {
            ImapSettings s;
            s.port = server.Port();
            s.limits = QuickLimits();
            ImapClient client(s);
            ASSERT_TRUE(client.Connect(u"127.0.0.1"));
            const auto headers = client.FetchHeaderRange(1, 1);
            ok = headers && headers->size() == 1 && headers->front().uid == 7;
            error = txt::ToUtf8(client.LastErrorText());
            connected = client.IsConnected();
        } else {
            Pop3Settings s;
            s.host = u"127.0.0.1";
            s.port = server.Port();
            s.user = u"user";
            s.password = u"secret";
            s.limits = QuickLimits();
            Pop3Client client(s);
            ok = client.FetchTopRange(0, 0, 0).has_value();
            error = txt::ToUtf8(client.LastErrorText());
            connected = client.IsConnected();
        }
        const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(connected);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(seconds, 20.0);
    }
}

// The deadline on a clock of its own: base, allowance for announced bytes, rate windows.
TEST(CommandBounds, DeadlineFigures) {
    ProtocolLimits l;  // 120 s base, 125 ms per KiB, 8 KiB/s over 60 s windows
    const Clock::time_point t0{};
    struct Step {
        const char* name;
        std::size_t announced;
        std::size_t received;
        std::chrono::seconds at;
        bool within;
    };
    const std::vector<Step> steps = {
        {"quiet-within-base", 0, 0, 119s, true},
        {"quiet-past-base", 0, 0, 121s, false},
        {"announced-but-trickled", 1 << 20, 10, 181s, false},
        {"announced-and-flowing", 1 << 20, 600 * 1024, 181s, true},
        {"announced-ran-out", 1 << 20, 1 << 20, 120s + 128s + 1s, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        CommandDeadline d(l, t0);
        d.Announced(s.announced);
        d.Received(s.received);
        EXPECT_EQ(!d.Check(t0 + s.at).has_value(), s.within);
    }
}

}  // namespace
}  // namespace mailkit
