// Caps on what the IMAP and POP3 readers accept from a server before they give up.
#pragma once

#include <cstddef>

namespace mailkit {

struct ProtocolLimits {
    // One line of a response (IMAP: one line segment between literals).
    std::size_t maxLineLength = std::size_t{1} << 20;
    // One IMAP literal.
    std::size_t maxLiteralSize = std::size_t{128} << 20;
    // One whole response: an IMAP response with its literals, a POP3 multi-line reply.
    std::size_t maxResponseSize = std::size_t{160} << 20;
};

}  // namespace mailkit
