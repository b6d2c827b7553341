// Whether a host name really exists: its DNS answer must differ from the answers given for
// nine names that cannot exist (a resolver may answer every unknown name with one address).
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CAppState;

// Host name and time-out in ms to the first address as text; empty when there is none.
using DnsLookupFn = std::function<std::string(std::string_view host, int timeoutMs)>;

// The probe answers are looked up once per state object and kept in state.probeAnswers.
// `lookup` empty: the mail kit's look-up.
bool HostResolves(std::u16string_view host, CAppState& state, const DnsLookupFn& lookup = {});
bool HostResolves(std::u16string_view host);
