// What the MIME parser extracts from a message; shared read-only by Email copies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mailkit/mime_limits.h"
#include "platform/text/clock.h"

namespace mailkit::detail {

struct MimeHeader {
    std::string name;      // as written
    std::u16string value;  // unfolded, RFC 2047 decoded
};

struct MimeMailbox {
    std::u16string name;
    std::u16string address;
    std::u16string display;  // "Name <address>" or "address"
};

struct MimeAttachment {
    std::u16string fileName;
    std::u16string contentType;
    std::string data;
};

struct ParsedEmail {
    std::string source;
    bool headerOnly = false;
    std::vector<MimeHeader> headers;
    std::u16string subject;
    std::optional<MimeMailbox> from;
    std::vector<MimeMailbox> to;
    std::optional<txt::Time> date;
    std::optional<std::u16string> htmlBody;
    std::optional<std::u16string> plainBody;
    std::vector<MimeAttachment> attachments;
};

// Parses `source` (moved into the result). None with `error` set when it cannot be parsed.
std::optional<ParsedEmail> ParseMime(std::string source, bool headerOnly, const MimeLimits& limits,
                                     std::string* error);

}  // namespace mailkit::detail
