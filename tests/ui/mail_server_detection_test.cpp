/*
 * Checks the address test, the domain taken from an address, and mail-server detection, which
 * DetectMailServer does with a ResolveFn and an optional cancel flag. StandinDns builds that
 * ResolveFn: it answers true only for the names it was given and logs every name it is asked. The
 * detection cases show that a provider-table match needs no look-up. Other addresses are probed
 * name by name, and the first resolvable name in probe order wins. Further tests require that slow
 * look-ups overlap and that a set cancel flag ends a detection whose look-ups hang.
 */
#include "ui/dialogs/account/mail_server_detection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/text/utf.h"

namespace {

using namespace std::chrono_literals;

// Resolves exactly the listed names and records what it was asked.
struct StandinDns {
    // Copied by value into each resolver, so it should be filled before fn() is called.
    std::set<std::u16string> known;
    // Shared pointers let every copy of the resolver use one lock and one list, so the test can
    // read `asked` after DetectMailServer has returned.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::u16string>> asked =
        std::make_shared<std::vector<std::u16string>>();
    ResolveFn fn() const {
        return [known = known, mutex = mutex, asked = asked](std::u16string_view host) {
            // Look-ups may run on several threads at once, as the timing test below needs, so each
            // append is locked.
            const std::lock_guard lock(*mutex);
            asked->emplace_back(host);
            return known.count(std::u16string(host)) > 0;
        };
    }
};

TEST(MailServerDetection, AddressCheck) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"a@b.c", true},
        {u"@b.c", false},
        {u"ab.c", false},
        {u"a@bc", false},
        {u"first.last@host", true},  // the dot may stand before @
        {u"", false},
        {u".@x", false},
    };
    for (const auto& [address, ok] : cases) {
        // Printing the address in UTF-8 names the case that failed.
        EXPECT_EQ(IsAcceptableAddress(address), ok) << txt::ToUtf8(address);
    }
}

TEST(MailServerDetection, Domain) {
    // The domain comes back lower-cased, whatever the case of the address.
    EXPECT_EQ(AddressDomain(u"Max@Example.ORG"), u"example.org");
    EXPECT_EQ(AddressDomain(u"max@ab"), u"ab");
    // A one-letter domain gives an empty result, while two letters ("ab") are kept.
    EXPECT_EQ(AddressDomain(u"max@x"), u"");
    EXPECT_EQ(AddressDomain(u"max@abc"), u"abc");
    EXPECT_EQ(AddressDomain(u"max"), u"");
}

struct DetectCase {
    const char* what;
    std::u16string address;
    std::set<std::u16string> resolvable;
    DetectedServer expected;
};

// With nothing resolvable, the server stays empty and the type and port keep the IMAP values 1 and
// 993. When only pop.example.org resolves, the result switches to type 4 and port 995.
TEST(MailServerDetection, PicksByTableThenByProbeOrder) {
    const DetectCase cases[] = {
        {"Gmail in upper case keeps the address",
         u"MAX@GMAIL.COM",
         {},
         {u"MAX@GMAIL.COM", u"imap.gmail.com", 1, 993}},
        {"fragment further on matches",
         u"max@gmail.com.example",
         {},
         {u"max@gmail.com.example", u"imap.gmail.com", 1, 993}},
        {"1&1 without any look-up",
         u"max@online.de",
         {},
         {u"max@online.de", u"imap.1und1.de", 1, 993}},
        {"imap. after secureimap. failed",
         u"max@example.org",
         {u"imap.example.org", u"mail.example.org", u"pop.example.org"},
         {u"max@example.org", u"imap.example.org", 1, 993}},
        {"only pop.",
         u"max@example.org",
         {u"pop.example.org"},
         {u"max@example.org", u"pop.example.org", 4, 995}},
        {"earlier IMAP name beats a later one",
         u"max@example.org",
         {u"secure-imap.example.org", u"imap.example.org"},
         {u"max@example.org", u"secure-imap.example.org", 1, 993}},
        {"nothing found", u"max@example.org", {}, {u"max@example.org", u"", 1, 993}},
        {"Yahoo's German domain is probed as the international one",
         u"max@yahoo.de",
         {u"imap.mail.yahoo.com"},
         {u"max@yahoo.de", u"imap.mail.yahoo.com", 1, 993}},
        {"at sign among the last two: bare prefixes",
         u"max@x",
         {u"imap."},
         {u"max@x", u"imap.", 1, 993}},
    };
    for (const DetectCase& c : cases) {
        StandinDns dns{c.resolvable};
        const DetectedServer got = DetectMailServer(c.address, dns.fn());
        EXPECT_EQ(got.email, c.expected.email) << c.what;
        EXPECT_EQ(got.server, c.expected.server) << c.what;
        EXPECT_EQ(got.serverType, c.expected.serverType) << c.what;
        EXPECT_EQ(got.port, c.expected.port) << c.what;
    }
}

TEST(MailServerDetection, ProviderTableAsksNoDns) {
    StandinDns dns;
    DetectMailServer(u"max@gmx.net", dns.fn());
    DetectMailServer(u"max@online.de", dns.fn());
    // An empty list proves that both table hits were answered without the resolver.
    EXPECT_TRUE(dns.asked->empty());
}

TEST(MailServerDetection, SlowLookupsRunSideBySide) {
    // Every look-up takes 300 ms; twelve in a row would take 3.6 s.
    const ResolveFn slow = [](std::u16string_view host) {
        std::this_thread::sleep_for(300ms);
        return host == u"pop.example.org";
    };
    const auto start = std::chrono::steady_clock::now();
    const DetectedServer got = DetectMailServer(u"max@example.org", slow);
    EXPECT_EQ(got.server, u"pop.example.org");
    // Twelve look-ups of 300 ms each would take 3.6 s in a row, so finishing under 2 s means they
    // ran side by side.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(MailServerDetection, CancelEndsAHangingDetection) {
    // Look-ups that answer only when the test lets them.
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    const ResolveFn hanging = [gate](std::u16string_view) {
        std::unique_lock lock(gate->mutex);
        // Each look-up blocks here until the test sets `released`.
        gate->open.wait(lock, [&] { return gate->released; });
        return true;
    };
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const DetectedServer got = DetectMailServer(u"max@example.org", hanging, &cancel);
    // Detection must return soon after the flag is set at 100 ms, with no server found.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(got.server, u"");
    canceller.join();
    {
        // Releasing the gate lets any look-up still waiting return. The shared pointer keeps the
        // gate alive for them.
        const std::lock_guard lock(gate->mutex);
        gate->released = true;
    }
    gate->open.notify_all();
}

}  // namespace
