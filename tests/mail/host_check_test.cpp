#include "mail/host_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/state/app_state.h"

namespace {

// A resolver with a fixed table; unknown names get `fallback`.
struct FakeResolver {
    std::map<std::string, std::string> table;
    std::string fallback;
    int calls = 0;

    DnsLookupFn fn() {
        return [this](std::string_view host, int timeoutMs) {
            EXPECT_EQ(timeoutMs, 3000);
            ++calls;
            const auto it = table.find(std::string(host));
            return it != table.end() ? it->second : fallback;
        };
    }
};

TEST(HostResolves, ResolverWithoutAnswersForUnknownNames) {
    CAppState state;
    FakeResolver dns;
    dns.table["mail.example.org"] = "192.0.2.10";
    EXPECT_TRUE(HostResolves(u"mail.example.org", state, dns.fn()));
    EXPECT_EQ(dns.calls, 10);  // nine probes, then the host
    EXPECT_EQ(state.probeAnswers, std::vector<std::u16string>(9, u""));
    EXPECT_FALSE(HostResolves(u"nothing.example.org", state, dns.fn()));
    EXPECT_EQ(dns.calls, 11);
}

TEST(HostResolves, ResolverThatAnswersEverything) {
    CAppState state;
    FakeResolver dns;
    dns.fallback = "198.51.100.7";  // a resolver that redirects unknown names
    dns.table["mail.example.org"] = "192.0.2.10";
    EXPECT_FALSE(HostResolves(u"no-such-host.example.org", state, dns.fn()));
    EXPECT_TRUE(HostResolves(u"mail.example.org", state, dns.fn()));
    EXPECT_EQ(state.probeAnswers.size(), 9u);
}

TEST(HostResolves, RealLookUpOfLoopback) {
    CAppState state;
    // Probes already answered, so only the host itself is looked up (from /etc/hosts).
    state.probeAnswers.assign(9, u"");
    EXPECT_TRUE(HostResolves(u"localhost", state));
    EXPECT_EQ(state.probeAnswers.size(), 9u);
}

}  // namespace
