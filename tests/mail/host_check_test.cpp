#include "mail/host_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/state/app_state.h"

namespace {

// A resolver with a fixed table; unknown names get `fallback`. Asked from several threads
// at once.
struct FakeResolver {
    std::map<std::string, std::string> table;
    std::string fallback;
    int calls = 0;
    std::vector<std::string> asked;
    std::mutex mutex;

    // The probe names asked, in the order of their digits.
    std::vector<std::string> Probes(const std::string& host) {
        std::vector<std::string> probes;
        for (const auto& name : asked) {
            if (name != host) {
                probes.push_back(name);
            }
        }
        std::sort(probes.begin(), probes.end());
        return probes;
    }

    DnsLookupFn fn() {
        return [this](std::string_view host, int timeoutMs) {
            EXPECT_EQ(timeoutMs, 3000);
            const std::lock_guard lock(mutex);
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
    const std::vector<std::string> probes = dns.Probes("mail.example.org");
    ASSERT_EQ(probes.size(), 9u);
    const std::string first = probes[0];
    const std::string word = first.substr(0, first.find('.') - 1);
    for (int i = 0; i < 9; ++i) {
        const std::string& name = probes[static_cast<std::size_t>(i)];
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
    EXPECT_NE(again.Probes("mail.example.org").at(0), first);
}

TEST(HostResolves, LooksUpSideBySide) {
    CAppState state;
    // Ten look-ups of 300 ms each: one after another they would take three seconds.
    const DnsLookupFn slow = [](std::string_view host, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return host == "mail.example.org" ? std::string("192.0.2.10") : std::string();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(HostResolves(u"mail.example.org", state, slow));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(state.probeAnswers, std::vector<std::u16string>(9, u""));
}

TEST(HostResolves, RealLookUpOfLoopback) {
    CAppState state;
    // Probes already answered, so only the host itself is looked up (from /etc/hosts).
    state.probeAnswers.assign(9, u"");
    EXPECT_TRUE(HostResolves(u"localhost", state));
    EXPECT_EQ(state.probeAnswers.size(), 9u);
}

}  // namespace
