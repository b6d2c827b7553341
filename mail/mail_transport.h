// What every mail session of the program shares: time-outs, the extra trusted CA file and
// the batch size rule.
#pragma once

#include <string_view>

#include "platform/mailkit/protocol_limits.h"
#include "platform/mailkit/stream.h"

class CAppState;

// Key of config.ini [CONFIG]: a PEM file of CA certificates trusted for mail servers in
// addition to the system's store (a private server's own CA); empty: none.
inline constexpr std::u16string_view kMailCaFileKey = u"MAILCAFILE";

// Key of config.ini [CONFIG]: the base of every mail command's overall time limit, in
// seconds (default 120); the rate floor is checked over windows of half of it.
inline constexpr std::u16string_view kMailCommandSecondsKey = u"MAILCOMMANDSECONDS";

// 30-second connect and read time-outs and the CA file of the settings file.
mailkit::TransportSettings MailTransport(const CAppState& state);

// The client's bounds, with the command time base of the settings file.
mailkit::ProtocolLimits MailLimits(const CAppState& state);

// Messages per batch: the account's MAXMSG, or 100 when it is 0 or less.
int BatchSize(int maxMsg);
