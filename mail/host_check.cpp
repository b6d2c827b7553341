#include "mail/host_check.h"

#include <algorithm>
#include <future>
#include <mutex>
#include <random>

#include "core/state/app_state.h"
#include "platform/mailkit/dns_lookup.h"
#include "platform/text/utf.h"

namespace {

constexpr int kLookupMs = 3000;
constexpr int kProbeCount = 9;

std::mutex& ProbeMutex() {
    static std::mutex m;
    return m;
}

// A made-up top-level domain that is not on the special-use list: resolvers that answer
// unknown names with an address of their own must be asked, not refuse by rule.
constexpr const char* kProbeDomain = ".zvprobe";

// A random made-up word, new for each filling of the probe answers, so that no resolver
// can know or have cached the names.
std::string ProbeWord() {
    std::random_device random;
    std::uniform_int_distribution<int> letter(0, 25);
    std::string word = "zv";
    for (int i = 0; i < 16; ++i) {
        word.push_back(static_cast<char>('a' + letter(random)));
    }
    return word;
}

}  // namespace

bool HostResolves(std::u16string_view host, CAppState& state, const DnsLookupFn& lookup) {
    const DnsLookupFn look = lookup ? lookup : DnsLookupFn(mailkit::DnsLookup);
    // The host and the probes are looked up side by side: the whole check takes about as
    // long as one look-up.
    auto hostAnswer = std::async(std::launch::async, look, txt::ToUtf8(host), kLookupMs);
    std::vector<std::u16string> probes;
    {
        const std::lock_guard lock(ProbeMutex());
        if (state.probeAnswers.empty()) {
            const std::string word = ProbeWord();
            std::vector<std::future<std::string>> pending;
            for (int digit = 1; digit <= kProbeCount; ++digit) {
                pending.push_back(std::async(std::launch::async, look,
                                             word + std::to_string(digit) + kProbeDomain,
                                             kLookupMs));
            }
            for (auto& p : pending) {
                state.probeAnswers.push_back(txt::FromUtf8(p.get()));
            }
        }
        probes = state.probeAnswers;
    }
    const std::u16string answer = txt::FromUtf8(hostAnswer.get());
    if (answer.empty()) {
        return false;
    }
    return std::find(probes.begin(), probes.end(), answer) == probes.end();
}

bool HostResolves(std::u16string_view host) {
    return HostResolves(host, AppState());
}
