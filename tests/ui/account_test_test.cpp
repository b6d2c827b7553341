#include "ui/dialogs/account/account_test.h"

#include <gtest/gtest.h>

#include <chrono>

#include "mail/host_check.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/loopback_ports.h"
#include "tests/ui/dialog_test_support.h"

namespace {

using namespace std::chrono_literals;

class AccountCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dialogtest::LoadEnglish();
        server = &fixtures::DovecotServer::Shared();
        box = new fixtures::MailAccount(server->AddAccount("right pw"));
    }
    static void TearDownTestSuite() {
        delete box;
        box = nullptr;
    }

    AccountFields Account(int type, int port, const std::string& password = "right pw") const {
        return {type,
                u"localhost",
                port,
                txt::FromUtf8(box->user),
                txt::FromUtf8(password),
                u"box@example.org",
                false};
    }
    mailkit::TransportSettings Transport() const {
        mailkit::TransportSettings t;
        t.extraCaFile = server->CaFile();
        return t;
    }
    ResolveFn Resolver() {
        return [this](std::u16string_view host) { return HostResolves(host, state); };
    }

    CAppState state;
    static fixtures::DovecotServer* server;
    static fixtures::MailAccount* box;
};

fixtures::DovecotServer* AccountCheck::server = nullptr;
fixtures::MailAccount* AccountCheck::box = nullptr;

TEST_F(AccountCheck, GoodPasswordOnEveryServerType) {
    const std::pair<int, int> cases[] = {{0, server->ImapPort()},
                                         {1, server->ImapsPort()},
                                         {2, server->ImapPort()},
                                         {3, server->Pop3Port()},
                                         {4, server->Pop3sPort()}};
    for (const auto& [type, port] : cases) {
        const DialogMessage m = TestAccount(Account(type, port), Resolver(), Transport());
        const int expected = type >= 3 ? 122 : 116;
        EXPECT_EQ(m.text, UiText(expected)) << type << ": " << txt::ToUtf8(m.text);
        EXPECT_EQ(m.icon, MsgIcon::Information);
    }
}

TEST_F(AccountCheck, FailuresNameTheStepAndNeverThePassword) {
    struct Case {
        const char* what;
        AccountFields account;
        int text;
        int caption;
    };
    const int closedPort = fixtures::FreeLoopbackPorts(1).front();
    AccountFields unknownHost = Account(1, server->ImapsPort());
    unknownHost.server = u"no-such-host.invalid";
    const Case cases[] = {
        {"IMAP bad password", Account(1, server->ImapsPort(), "wrong pw"), 119, 117},
        {"POP3 bad password", Account(4, server->Pop3sPort(), "wrong pw"), 124, 123},
        {"IMAP closed port", Account(0, closedPort, "wrong pw"), 118, 117},
        {"POP3 closed port", Account(3, closedPort, "wrong pw"), 124, 123},
        {"host that does not resolve", unknownHost, 121, 117},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const DialogMessage m = TestAccount(c.account, Resolver(), Transport());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 25s) << c.what;
        EXPECT_EQ(m.text.rfind(UiText(c.text), 0), 0u) << c.what << ": " << txt::ToUtf8(m.text);
        EXPECT_EQ(m.caption, UiText(c.caption)) << c.what;
        EXPECT_EQ(m.text.find(u"wrong pw"), std::u16string::npos) << c.what;
        EXPECT_EQ(m.text.find(u"right pw"), std::u16string::npos) << c.what;
    }
}

}  // namespace
