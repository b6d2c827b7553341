/*
 * Finds the incoming mail server of an address. First it matches fixed provider fragments against
 * the lower-cased address. If nothing matches, it resolves a fixed list of host names under the
 * domain at the same time, on detached threads. A shared ProbeAnswers collects the answers, and
 * the caller walks them in list order under its mutex. The result always keeps the address as
 * typed.
 */
#include "ui/dialogs/account/mail_server_detection.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/config/server_type.h"
#include "platform/text/text.h"

namespace {

struct Provider {
    std::u16string_view fragment;  // at sign and domain, found in the lower-cased address
    std::u16string_view host;
    // Groups start at 1, so the starting matchedGroup of 0 never skips a row.
    int group;  // within a group only the first matching row counts
};

constexpr std::u16string_view kTOnlineHost = u"secureimap.t-online.de";
constexpr std::u16string_view kGmxHost = u"imap.gmx.net";
constexpr std::u16string_view kOneAndOneHost = u"imap.1und1.de";

constexpr std::array<Provider, 7> kProviders = {{
    {u"@googlemail.com", kGmailImapHost, 1},
    {u"@gmail.com", kGmailImapHost, 1},
    {u"@gmail.de", kGmailImapHost, 1},
    {u"@t-online.de", kTOnlineHost, 2},
    {u"@gmx.de", kGmxHost, 3},
    {u"@gmx.net", kGmxHost, 3},
    {u"@gmx.com", kGmxHost, 3},
}};
// The at sign is part of the fragment, so "x@t-online.de" does not match here and stays with the
// T-Online row.
constexpr std::u16string_view kOneAndOneFragment = u"@online.de";

constexpr std::u16string_view kYahooGermanDomain = u"yahoo.de";
constexpr std::u16string_view kYahooDomain = u"yahoo.com";

constexpr std::array<std::u16string_view, 8> kImapPrefixes = {
    u"secureimap.", u"secure-imap.", u"imap.mail.", u"imap.",
    u"imap-mail.",  u"imap4.",       u"incoming.",  u"mail."};
constexpr std::array<std::u16string_view, 4> kPopPrefixes = {u"securepop.", u"secure-pop.",
                                                             u"pop3.", u"pop."};

// The answers of the probes, filled by the look-up threads.
struct ProbeAnswers {
    std::mutex mutex;
    std::condition_variable changed;
    // One slot per probe: empty while the look-up runs, then whether the host resolved.
    std::vector<std::optional<bool>> resolved;
};

}  // namespace

bool IsAcceptableAddress(std::u16string_view address) {
    const std::size_t at = address.find(u'@');
    return at != std::u16string_view::npos && at > 0 &&
           address.find(u'.', 1) != std::u16string_view::npos;
}

std::u16string AddressDomain(std::u16string_view address) {
    const std::u16string lower = txt::ToLower(address);
    const std::size_t at = lower.find(u'@');
    // "a@b" gives at 1 and size 3, so 1 + 2 >= 3 and the domain is empty; "a@bc" gives "bc".
    if (at == std::u16string::npos || at + 2 >= lower.size()) {
        return {};
    }
    return lower.substr(at + 1);
}

std::vector<ServerProbe> ProbesFor(std::u16string_view domain) {
    // Twelve probes: the eight IMAP names with TLS on 993, then the four POP names with TLS on
    // 995. IMAP names always come first.
    std::vector<ServerProbe> probes;
    for (const auto prefix : kImapPrefixes) {
        probes.push_back(
            {std::u16string(prefix) + std::u16string(domain), server_type::kImapTls, 993});
    }
    for (const auto prefix : kPopPrefixes) {
        probes.push_back(
            {std::u16string(prefix) + std::u16string(domain), server_type::kPop3Tls, 995});
    }
    return probes;
}

DetectedServer DetectMailServer(std::u16string_view address, const ResolveFn& resolves,
                                const std::atomic<bool>* cancel) {
    DetectedServer result;
    result.email = std::u16string(address);
    result.serverType = server_type::kImapTls;
    result.port = 993;
    const std::u16string lower = txt::ToLower(address);
    std::u16string domain = AddressDomain(address);
    if (domain == kYahooGermanDomain) {
        // The swap changes only the probe hosts; provider matching below uses the full lower-cased
        // address.
        domain = kYahooDomain;
    }

    bool found = false;
    int matchedGroup = 0;
    for (const Provider& p : kProviders) {
        // Once a group has matched, its later rows are skipped, but a row of a later group that
        // also matches replaces the server.
        if (p.group == matchedGroup) {
            continue;
        }
        if (txt::Contains(lower, p.fragment)) {
            result.server = std::u16string(p.host);
            matchedGroup = p.group;
            found = true;
        }
    }
    // Checked after the table, so it wins over any provider match.
    if (txt::Contains(lower, kOneAndOneFragment)) {
        result.server = std::u16string(kOneAndOneHost);
        return result;
    }
    if (found) {
        return result;
    }

    const std::vector<ServerProbe> probes = ProbesFor(domain);
    auto answers = std::make_shared<ProbeAnswers>();
    answers->resolved.resize(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        // Each thread captures its own copy of the resolver and of its host, so nothing refers
        // back to this stack frame.
        std::thread([answers, resolves, host = probes[i].host, i] {
            const bool ok = resolves(host);
            const std::lock_guard lock(answers->mutex);
            answers->resolved[i] = ok;
            answers->changed.notify_all();
        }).detach();
    }

    // The lock is released only inside wait_for, so each slot is read under the same mutex its
    // thread writes with.
    std::unique_lock lock(answers->mutex);
    for (std::size_t next = 0; next < probes.size();) {
        if (cancel && cancel->load()) {
            break;
        }
        if (!answers->resolved[next]) {
            // The timed wait lets the cancel flag be checked about every 50 ms even when no answer
            // arrives.
            answers->changed.wait_for(lock, std::chrono::milliseconds(50));
            continue;
        }
        // Probe i wins only after every probe before it has answered false, even if a later one
        // resolved sooner.
        if (*answers->resolved[next]) {
            result.server = probes[next].host;
            result.serverType = probes[next].serverType;
            result.port = probes[next].port;
            return result;
        }
        ++next;
    }
    // Reached when every probe failed or on cancel. The fields are reset to the no-server default:
    // empty server, IMAP with TLS, 993.
    result.server.clear();
    result.serverType = server_type::kImapTls;
    result.port = 993;
    return result;
}
