// Charset decoding of MIME text to the system's text.
#pragma once

#include <string>
#include <string_view>

namespace mailkit::detail {

bool IsValidUtf8(std::string_view s);

// Decodes `bytes` written in `charset` (a MIME charset name); ISO-8859-1 is read as its
// superset windows-1252, as browsers do. With no charset, US-ASCII or an unknown one, the
// bytes are taken as UTF-8 when valid, else as windows-1252. Bytes the charset cannot
// decode become U+FFFD.
std::u16string DecodeCharset(std::string_view bytes, std::string_view charset);

}  // namespace mailkit::detail
