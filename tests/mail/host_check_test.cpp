#include "mail/host_check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/state/app_state.h"

namespace {

// A resolver with a fixed table; unknown names get `fallback`.
struct FakeResolver {
    std::map<std::string, std::string> table;
    std::string fallback;
    int calls = 0;
    std::vector<std::string> asked;

    DnsLookupFn fn() {
        return [this](std::string_view host, int timeoutMs) {
            EXPECT_EQ(timeoutMs, 3000);
            ++calls;
            asked.emplace_back(host);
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

// Special-use names are refused by rule (RFC 6761 and later), whatever the resolver does
// with other unknown names.
TEST(HostResolves, ProbeNamesAreMadeUpButNotSpecialUse) {
    CAppState state;
    FakeResolver dns;
    EXPECT_FALSE(HostResolves(u"mail.example.org", state, dns.fn()));
    ASSERT_EQ(dns.asked.size(), 10u);
    const std::string first = dns.asked[0];
    const std::string word = first.substr(0, first.find('.') - 1);
    for (int i = 0; i < 9; ++i) {
        const std::string& name = dns.asked[static_cast<std::size_t>(i)];
        SCOPED_TRACE(name);
        EXPECT_EQ(name.substr(0, name.find('.')), word + std::to_string(i + 1));
        const std::string tld = name.substr(name.rfind('.') + 1);
        for (const char* special :
             {"invalid", "test", "example", "localhost", "local", "onion", "arpa", "alt"}) {
            EXPECT_NE(tld, special);
        }
        EXPECT_EQ(name.find('.'), name.rfind('.')) << "one label under the made-up domain";
    }
    // A later state picks a new word.
    CAppState other;
    FakeResolver again;
    HostResolves(u"mail.example.org", other, again.fn());
    EXPECT_NE(again.asked[0], first);
}

TEST(HostResolves, RealLookUpOfLoopback) {
    CAppState state;
    // Probes already answered, so only the host itself is looked up (from /etc/hosts).
    state.probeAnswers.assign(9, u"");
    EXPECT_TRUE(HostResolves(u"localhost", state));
    EXPECT_EQ(state.probeAnswers.size(), 9u);
}

}  // namespace
