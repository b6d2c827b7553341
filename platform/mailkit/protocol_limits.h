// Caps on what the IMAP and POP3 readers accept from a server before they give up: sizes,
// counts and the overall time of one command.
#pragma once

#include <chrono>
#include <cstddef>

namespace mailkit {

struct ProtocolLimits {
    // One line of a response (IMAP: one line segment between literals).
    std::size_t maxLineLength = std::size_t{1} << 20;
    // One IMAP literal.
    std::size_t maxLiteralSize = std::size_t{128} << 20;
    // One whole response: an IMAP response with its literals, a POP3 multi-line reply.
    std::size_t maxResponseSize = std::size_t{160} << 20;
    // Everything untagged that one IMAP command collects before its completion.
    std::size_t maxCommandResponses = 1'000'000;
    std::size_t maxCommandBytes = std::size_t{256} << 20;
    // Whole messages asked for ahead of the one being processed (pipelined fetches): at most
    // this many, and no more bytes than this beyond the first by the sizes the server
    // announced; none while the replies already held exceed it (announced sizes can be
    // wrong).
    std::size_t fetchAheadCount = 8;
    std::size_t fetchAheadBytes = std::size_t{16} << 20;
    // Replies of fetches asked for ahead that arrive while another command is awaited are
    // held until taken, up to this many bytes in all; a reply beyond it is let go and asked
    // for again when it is taken.
    std::size_t maxHeldBytes = std::size_t{64} << 20;

    // Overall time of one command (its reply included): a base, plus an allowance per KiB
    // the server announces or sends. Once the base has passed, every rate window must bring
    // at least the rate floor, so a server that trickles a few bytes now and then is dropped
    // however much it announced.
    std::chrono::milliseconds commandBase{std::chrono::seconds(120)};
    std::chrono::milliseconds allowancePerKiB{125};
    std::size_t rateFloorBytesPerSec = 8 * 1024;
    std::chrono::milliseconds rateWindow{std::chrono::seconds(60)};
};

}  // namespace mailkit
