#include "mail/host_check.h"

#include <algorithm>
#include <mutex>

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

// A made-up word under the reserved top-level domain ".invalid" (RFC 6761).
std::string ProbeName(int digit) {
    return "zarvindoprobe" + std::to_string(digit) + ".invalid";
}

}  // namespace

bool HostResolves(std::u16string_view host, CAppState& state, const DnsLookupFn& lookup) {
    const DnsLookupFn look = lookup ? lookup : DnsLookupFn(mailkit::DnsLookup);
    std::vector<std::u16string> probes;
    {
        const std::lock_guard lock(ProbeMutex());
        if (state.probeAnswers.empty()) {
            for (int digit = 1; digit <= kProbeCount; ++digit) {
                state.probeAnswers.push_back(txt::FromUtf8(look(ProbeName(digit), kLookupMs)));
            }
        }
        probes = state.probeAnswers;
    }
    const std::u16string answer = txt::FromUtf8(look(txt::ToUtf8(host), kLookupMs));
    if (answer.empty()) {
        return false;
    }
    return std::find(probes.begin(), probes.end(), answer) == probes.end();
}

bool HostResolves(std::u16string_view host) {
    return HostResolves(host, AppState());
}
