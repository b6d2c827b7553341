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

// Fetches queued ahead that a slow server answers one after another (0.8 s each, against a
// 2-s base): the STORE sent behind them gets its whole time once they are answered, so a
// server that keeps answering is waited for; one that stops answering is still dropped
// within the bound.
TEST(CommandBounds, CommandBehindQueuedFetchesHasItsOwnTime) {
    struct Slowness {
        const char* name;
        int answered;  // fetches the server answers before it stops answering
        bool ok;
    };
    for (const Slowness& k :
         {Slowness{"slow-server", 4, true}, Slowness{"stalled-server", 2, false}}) {
        SCOPED_TRACE(k.name);
        ScriptedServer server(
            [&k](ServerConnection& c) {
                c.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
                int answered = 0;
                while (const auto line = c.ReadLine()) {
                    const std::string tag = ServerConnection::TagOf(*line);
                    const auto at = line->find("UID FETCH ");
                    if (at == std::string::npos) {
                        c.Send(tag + " OK done\r\n");
                        continue;
                    }
                    if (answered++ == k.answered) {
                        c.WaitForClose();
                        return;
                    }
                    std::this_thread::sleep_for(800ms);
                    const std::string uid =
                        line->substr(at + 10, line->find(' ', at + 10) - at - 10);
                    c.Send("* " + uid + " FETCH (UID " + uid +
                           " FLAGS () BODY[] {5}\r\nhello)\r\n" + tag + " OK Fetch completed.\r\n");
                }
            },
            std::nullopt, 20000);
        ImapSettings s;
        s.port = server.Port();
        s.limits = QuickLimits();
        ImapClient client(s);
        ASSERT_TRUE(client.Connect(u"127.0.0.1"));
        for (std::uint32_t uid = 1; uid <= 4; ++uid) {
            ASSERT_TRUE(client.QueueFetchByUid(uid));
        }
        ASSERT_TRUE(client.TakeFetchedByUid(1));
        const auto start = Clock::now();
        const bool stored = client.StoreFlagByUid(1, "Deleted", true);
        const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string error = txt::ToUtf8(client.LastErrorText());
        EXPECT_EQ(stored, k.ok) << error;
        if (k.ok) {
            EXPECT_GT(seconds, 2.0) << "the replies before the STORE took longer than its base";
            for (std::uint32_t uid = 2; uid <= 4; ++uid) {
                const auto m = client.TakeFetchedByUid(uid);
                ASSERT_TRUE(m) << error;
                EXPECT_EQ(m->raw, "hello");
            }
        } else {
            EXPECT_NE(error.find("within its time limit"), std::string::npos) << error;
            EXPECT_FALSE(client.IsConnected());
            EXPECT_LT(seconds, 10.0);
        }
    }
}

// The deadline on a clock of its own, against servers that send at a steady rate (a first
// burst aside): checked every second, when does it end the command, and why? The rate
// floor holds from the end of the base on: the first window is 120-180 s.
TEST(CommandBounds, DeadlineFigures) {
    const ProtocolLimits l;  // 120 s base, 125 ms per KiB, 8 KiB/s over 60 s windows
    struct Sender {
        const char* name;
        std::size_t announced;
        std::size_t burst;   // bytes in the first second
        std::size_t perSec;  // bytes every second after it
        int endsAt;          // second of the check that fails; -1: none within 900 s
        const char* why;
    };
    const std::vector<Sender> cases = {
        {"quiet", 0, 0, 0, 120, "within its time limit"},
        {"announced-but-quiet", 1 << 20, 0, 0, 180, "too slowly"},
        {"a-few-bytes-now-and-then", 1 << 20, 0, 10, 180, "too slowly"},
        {"6-KiB/s", 1 << 20, 6 << 10, 6 << 10, 180, "too slowly"},
        {"fast-start-then-6-KiB/s", 1 << 20, 4 << 20, 6 << 10, 180, "too slowly"},
        {"8-KiB/s", 100 << 20, 8 << 10, 8 << 10, -1, nullptr},
    };
    const Clock::time_point t0{};
    for (const Sender& c : cases) {
        SCOPED_TRACE(c.name);
        CommandDeadline d(l, t0);
        d.Announced(c.announced);
        int endsAt = -1;
        std::string why;
        for (int t = 1; t <= 900 && endsAt < 0; ++t) {
            d.Received(t == 1 ? c.burst : c.perSec);
            if (const auto failed = d.Check(t0 + std::chrono::seconds(t))) {
                endsAt = t;
                why = *failed;
            }
        }
        EXPECT_EQ(endsAt, c.endsAt);
        if (c.why != nullptr) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace mailkit
