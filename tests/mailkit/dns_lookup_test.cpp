#include "platform/mailkit/dns_lookup.h"

#include <gtest/gtest.h>

#include <chrono>

namespace mailkit {
namespace {

// Only names the machine answers itself: address literals, /etc/hosts, and names that are
// refused before any query.
TEST(DnsLookup, AnswersWithAddressTextOrNothing) {
    EXPECT_EQ(DnsLookup("127.0.0.1", 3000), "127.0.0.1");
    EXPECT_EQ(DnsLookup("::1", 3000), "::1");
    EXPECT_EQ(DnsLookup("localhost", 3000), "127.0.0.1");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DnsLookup("", 3000), "");
    EXPECT_EQ(DnsLookup("no such host", 3000), "");
    EXPECT_EQ(DnsLookup("bad!name.example", 3000), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace mailkit
