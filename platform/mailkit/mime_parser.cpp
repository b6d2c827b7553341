#include "platform/mailkit/mime_parsed_email.h"

namespace mailkit::detail {

std::optional<ParsedEmail> ParseMime(std::string source, bool headerOnly,
                                     const MimeLimits& limits, std::string* error) {
    if (source.size() > limits.MessageBytes()) {
        if (error != nullptr) {
            *error = "message too large";
        }
        return std::nullopt;
    }
    ParsedEmail parsed;
    parsed.source = std::move(source);
    parsed.headerOnly = headerOnly;
    return parsed;
}

}  // namespace mailkit::detail
