// Working out the incoming mail server of an e-mail address: a small table of known
// providers first, then common host names below the address's domain, the first in a
// fixed order that resolves. The look-ups run side by side; the order alone picks.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/account/account_logic.h"

inline constexpr std::u16string_view kGmailImapHost = u"imap.gmail.com";

// Whether a host name resolves (HostResolves); may be called from several threads at once.
using ResolveFn = std::function<bool(std::u16string_view host)>;

// The address check of OK: an at sign after the first character, and a "." somewhere
// from the second character on.
bool IsAcceptableAddress(std::u16string_view address);

// The text after the first at sign of the lower-cased address; empty when the at sign is
// missing or among the last two characters.
std::u16string AddressDomain(std::u16string_view address);

struct ServerProbe {
    std::u16string host;
    int serverType = 1;
    int port = 993;
};

// The host names to try for a domain that is not in the provider table, in order.
std::vector<ServerProbe> ProbesFor(std::u16string_view domain);

// The server for `address` (kept as typed in the result). Without a provider match the
// probes are looked up at once, in parallel; the first probe in order that resolves wins,
// as soon as every probe before it has answered. Nothing found: empty server, IMAP with
// TLS, 993. With `cancel` set the wait ends early and the result is unused; look-ups
// still running finish on their own threads.
DetectedServer DetectMailServer(std::u16string_view address, const ResolveFn& resolves,
                                const std::atomic<bool>* cancel = nullptr);
