// DNS look-up of a host name with a time-out.
#pragma once

#include <string>
#include <string_view>

namespace mailkit {

// The first address of `host` as text (IPv4 preferred, e.g. "127.0.0.1"), or the empty text
// when the name does not resolve within `timeoutMs`.
std::string DnsLookup(std::string_view host, int timeoutMs);

}  // namespace mailkit
