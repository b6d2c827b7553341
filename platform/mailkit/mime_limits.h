// Caps applied when a message is parsed. Zero means "use the default".
#pragma once

#include <cstddef>

namespace mailkit {

struct MimeLimits {
    // A message larger than this is refused.
    std::size_t maxMessageBytes = 0;
    // MIME parts examined per message (bodies and attachments); later parts are ignored.
    std::size_t maxMimeParts = 0;
    // Multipart nesting followed; deeper parts are ignored.
    std::size_t maxNestingDepth = 0;

    static constexpr std::size_t kDefaultMaxMessageBytes = std::size_t{256} << 20;
    static constexpr std::size_t kDefaultMaxMimeParts = 10000;
    static constexpr std::size_t kDefaultMaxNestingDepth = 100;

    std::size_t MessageBytes() const {
        return maxMessageBytes != 0 ? maxMessageBytes : kDefaultMaxMessageBytes;
    }
    std::size_t MimeParts() const {
        return maxMimeParts != 0 ? maxMimeParts : kDefaultMaxMimeParts;
    }
    std::size_t NestingDepth() const {
        return maxNestingDepth != 0 ? maxNestingDepth : kDefaultMaxNestingDepth;
    }
};

}  // namespace mailkit
