// Failures of both clients and the last-error texts they leave: unknown host, refused port,
// untrusted or misnamed certificates, read time-outs, wrong passwords, STARTTLS problems.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/mailkit/imap_client.h"
#include "platform/mailkit/pop3_client.h"
#include "platform/text/utf.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/fixtures/scripted_server.h"

namespace mailkit {
namespace {

using fixtures::DovecotServer;
using fixtures::ScriptedServer;
using fixtures::ServerConnection;

std::string ConnectError(const std::string& host, int port, const std::string& reason) {
    return "Connect function failed.\r\nhostname: " + host + "\r\nport: " + std::to_string(port) +
           "\r\n" + reason;
}

// Tries both clients against host:port; returns their last-error texts (IMAP, POP3).
std::pair<std::string, std::string> BothFail(const std::string& host, int port, bool tls,
                                             TransportSettings transport) {
    // The IMAP client receives its host only in Connect, while the POP3 client holds the host in
    // its settings. Both get the same port, TLS mode and transport, so one expected string can be
    // compared against both error texts.
    ImapSettings is;
    is.port = port;
    is.implicitTls = tls;
    is.transport = transport;
    ImapClient imap(is);
    EXPECT_FALSE(imap.Connect(txt::FromUtf8(host)));
    EXPECT_FALSE(imap.IsConnected());

    Pop3Settings ps;
    ps.host = txt::FromUtf8(host);
    ps.port = port;
    ps.implicitTls = tls;
    ps.user = u"user";
    ps.password = u"secret";
    ps.transport = transport;
    Pop3Client pop(ps);
    // The POP3 client has no separate connect step here. CheckMail is expected to report the
    // failure as -1, and the user and password are only placeholders.
    EXPECT_EQ(pop.CheckMail(), -1);
    // Each error text is read from its own client after that client's call, then converted back to
    // UTF-8 so it can be compared with std::string expectations.
    return {txt::ToUtf8(imap.LastErrorText()), txt::ToUtf8(pop.LastErrorText())};
}

TEST(MailFailures, UnknownHostAndRefusedPort) {
    // One loopback port from the fixture serves both cases. For the refused case nothing listens
    // on it, and for the unknown host it only appears in the expected text.
    const int port = fixtures::UnusedLoopbackPort();
    struct Case {
        const char* name;
        std::string host;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"unknown-host", "no-such-host!", "WSAHOST_NOT_FOUND: The host name has no address."},
        {"refused-port", "127.0.0.1", "Nothing is listening at the remote host:port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [imap, pop] = BothFail(c.host, port, false, {});
        EXPECT_EQ(imap, ConnectError(c.host, port, c.reason));
        EXPECT_EQ(pop, ConnectError(c.host, port, c.reason));
    }
}

TEST(MailFailures, UntrustedOrMisnamedCertificatesFailTheConnect) {
    // The shared server fixture supplies its TLS ports and the test certificate set. The two
    // scripted servers present the untrusted and the misnamed certificates, and their handlers
    // only wait for the client to close, so the handshake is the only step that can fail.
    const DovecotServer& d = DovecotServer::Shared();
    const fixtures::TestPki& pki = d.Pki();
    auto greetAndWait = [](ServerConnection& c) { c.WaitForClose(); };
    ScriptedServer untrusted(greetAndWait, pki.untrustedServer);
    ScriptedServer misnamed(greetAndWait, pki.wrongName);
    struct Case {
        const char* name;
        std::string host;
        int port;
        std::string caFile;
        std::string reason;
    };
    // "wrong-name" and "wrong-ip" reach the same misnamed certificate, once by name and once by IP
    // literal, and expect different mismatch texts. The last case names a CA file that cannot be
    // read and expects its own reason instead of a verify error.
    const std::vector<Case> cases = {
        {"no-extra-ca", "127.0.0.1", d.ImapsPort(), "",
         "Certificate verify failed: unable to get local issuer certificate"},
        {"foreign-ca", "127.0.0.1", d.Pop3sPort(), pki.untrustedCaFile,
         "Certificate verify failed: unable to get local issuer certificate"},
        {"untrusted-server", "127.0.0.1", untrusted.Port(), pki.caFile,
         "Certificate verify failed: unable to get local issuer certificate"},
        {"wrong-name", "localhost", misnamed.Port(), pki.caFile,
         "Certificate verify failed: hostname mismatch"},
        {"wrong-ip", "127.0.0.1", misnamed.Port(), pki.caFile,
         "Certificate verify failed: IP address mismatch"},
        {"unreadable-ca-file", "127.0.0.1", d.ImapsPort(), "/nonexistent/ca.pem",
         "The trusted CA file cannot be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Five-second limits stop a hung handshake from stalling the test. BothFail is called with
        // implicit TLS on, because every port in these cases speaks TLS from the first byte.
        TransportSettings t;
        t.connectTimeoutSec = 5;
        t.readTimeoutSec = 5;
        t.extraCaFile = c.caFile;
        const auto [imap, pop] = BothFail(c.host, c.port, true, t);
        EXPECT_EQ(imap, ConnectError(c.host, c.port, c.reason));
        EXPECT_EQ(pop, ConnectError(c.host, c.port, c.reason));
    }
}

TEST(MailFailures, ReadTimeOutGivesTheTimeOutText) {
    // A server that accepts and never says a word.
    ScriptedServer silent([](ServerConnection& c) { c.WaitForClose(); });
    TransportSettings t;
    // A one-second read limit keeps the test short. The silent server accepts the connection, so
    // the failure comes from waiting for the greeting, and Connect reports it inside the connect
    // error block.
    t.readTimeoutSec = 1;
    const auto [imap, pop] = BothFail("127.0.0.1", silent.Port(), false, t);
    EXPECT_EQ(imap, ConnectError("127.0.0.1", silent.Port(), "Socket operation timeout."));
    EXPECT_EQ(pop, ConnectError("127.0.0.1", silent.Port(), "Socket operation timeout."));

    // Servers that greet and then never answer the login.
    ScriptedServer imapServer([](ServerConnection& c) {
        c.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n");
        c.WaitForClose();
    });
    ImapSettings is;
    is.port = imapServer.Port();
    is.transport = t;
    ImapClient imapClient(is);
    // An ASSERT is used here because, if Connect failed, Login would test the not-connected path
    // instead of the time-out. In this half the greeting arrives, so the error text begins with
    // "Login failed." rather than the connect block.
    ASSERT_TRUE(imapClient.Connect(u"127.0.0.1"));
    EXPECT_FALSE(imapClient.Login(u"user", u"Secret-Word"));
    EXPECT_EQ(txt::ToUtf8(imapClient.LastErrorText()),
              "Login failed.\r\nSocket operation timeout.");

    ScriptedServer popServer([](ServerConnection& c) {
        c.Send("+OK ready\r\n");
        c.WaitForClose();
    });
    Pop3Settings ps;
    ps.host = u"127.0.0.1";
    ps.port = popServer.Port();
    ps.user = u"user";
    ps.password = u"Secret-Word";
    ps.transport = t;
    Pop3Client popClient(ps);
    // VerifyPopLogin connects and logs in within one call. The greeting arrives, so the time-out
    // falls in the login step and gives the same "Login failed." text as IMAP.
    EXPECT_FALSE(popClient.VerifyPopLogin());
    EXPECT_EQ(txt::ToUtf8(popClient.LastErrorText()), "Login failed.\r\nSocket operation timeout.");
}

// IMAP is tested through STARTTLS on the plain port and POP3 through implicit TLS, both trusting
// the fixture CA. Each expected text is the server's refusal line under a label, and neither
// contains the password that was sent.
TEST(MailFailures, WrongPasswordIsTheServersRefusalWithoutThePassword) {
    DovecotServer& d = DovecotServer::Shared();
    const auto account = d.AddAccount("Right-Password");
    const std::u16string wrong = u"Wr0ng-Password";
    TransportSettings t;
    t.extraCaFile = d.CaFile();

    ImapSettings is;
    is.port = d.ImapPort();
    is.startTls = true;
    is.transport = t;
    ImapClient imap(is);
    // The streamed LastErrorText shows the client's reason if this setup step fails, instead of a
    // bare false.
    ASSERT_TRUE(imap.Connect(u"127.0.0.1")) << txt::ToUtf8(imap.LastErrorText());
    EXPECT_FALSE(imap.Login(txt::FromUtf8(account.user), wrong));
    EXPECT_EQ(txt::ToUtf8(imap.LastErrorText()),
              "Login failed.\r\nloginResponse: NO [AUTHENTICATIONFAILED] Authentication failed.");

    Pop3Settings ps;
    ps.host = u"127.0.0.1";
    ps.port = d.Pop3sPort();
    ps.implicitTls = true;
    ps.user = txt::FromUtf8(account.user);
    ps.password = wrong;
    ps.transport = t;
    Pop3Client pop(ps);
    EXPECT_FALSE(pop.VerifyPopLogin());
    EXPECT_EQ(txt::ToUtf8(pop.LastErrorText()),
              "Login failed.\r\nserverResponse: -ERR [AUTH] Authentication failed.");
}

// Each case scripts a server and records every line it reads from the client after the greeting.
// The client must fail Connect. The record must hold only "a1 STARTTLS" when a reply is scripted,
// and nothing when STARTTLS is not offered, which shows that no login or other plain-text command
// follows the failure.
TEST(MailFailures, StartTlsProblemsNeverFallBackToPlainText) {
    const fixtures::TestPki& pki = DovecotServer::Shared().Pki();
    struct Case {
        const char* name;
        ScriptedServer::Script reply;  // after the greeting
        bool offersStartTls;
        std::string reason;
    };
    // "data-after-reply" appends an untagged line right after the OK, and the client must treat
    // those extra bytes as an error. "untrusted-after-reply" starts TLS with a certificate that
    // the test CA did not sign.
    const std::vector<Case> cases = {
        {"not-offered", nullptr, false, "STARTTLS is not offered by the server."},
        {"data-after-reply",
         [](ServerConnection& c) {
             c.Send("a1 OK Begin TLS negotiation now.\r\n* OK [CAPABILITY IMAP4rev1] plain\r\n");
         },
         true, "The server sent data after its STARTTLS reply."},
        {"untrusted-after-reply",
         [&pki](ServerConnection& c) {
             c.Send("a1 OK Begin TLS negotiation now.\r\n");
             c.StartTls(pki.untrustedServer);
         },
         true, "Certificate verify failed: unable to get local issuer certificate"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The handler runs on the server's thread, so received is guarded by the mutex. It is read
        // only after the inner block ends and the server object is destroyed.
        std::mutex mutex;
        std::vector<std::string> received;
        std::string error;
        // The port is kept outside the block because the expected error text is built after the
        // server is gone.
        int port = 0;
        {
            ScriptedServer server([&](ServerConnection& c) {
                c.Send(k.offersStartTls ? "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n"
                                        : "* OK [CAPABILITY IMAP4rev1] ready\r\n");
                // When a reply is scripted, the client's first command is recorded before the
                // reply runs; "(none)" is recorded if the client closed first.
                if (k.reply) {
                    const auto line = c.ReadLine();
                    std::lock_guard lock(mutex);
                    received.push_back(line.value_or("(none)"));
                }
                if (k.reply) {
                    k.reply(c);
                }
                // This loop drains anything else the client sends until it closes. Any line caught
                // here makes the test fail.
                while (const auto line = c.ReadLine()) {
                    std::lock_guard lock(mutex);
                    received.push_back(*line);
                }
            });
            port = server.Port();
            ImapSettings s;
            s.port = port;
            s.startTls = true;
            // Because the test CA is trusted, the untrusted certificate is the only source of a
            // verify failure.
            s.transport.extraCaFile = pki.caFile;
            ImapClient client(s);
            EXPECT_FALSE(client.Connect(u"127.0.0.1"));
            error = txt::ToUtf8(client.LastErrorText());
            // A Login after a failed Connect must fail with "Not connected." rather than send
            // credentials.
            EXPECT_FALSE(client.Login(u"user", u"secret"));
            EXPECT_EQ(txt::ToUtf8(client.LastErrorText()), "Login failed.\r\nNot connected.");
        }
        EXPECT_EQ(error, ConnectError("127.0.0.1", port, k.reason));
        const std::vector<std::string> expected =
            k.reply ? std::vector<std::string>{"a1 STARTTLS"} : std::vector<std::string>{};
        EXPECT_EQ(received, expected);  // nothing in plain text after the failure
    }
}

}  // namespace
}  // namespace mailkit
