// Conversions between the system's UTF-16 text and UTF-8 / UTF-16LE bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace txt {

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view s);
// Malformed sequences become U+FFFD, one per bad byte.
std::u16string FromUtf8(std::string_view s);

// UTF-16LE bytes without byte-order mark; an odd last byte is dropped when reading.
std::string ToUtf16LeBytes(std::u16string_view s);
std::u16string FromUtf16LeBytes(std::string_view bytes);

}  // namespace txt
