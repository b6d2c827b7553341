// Base64 as mail carries it (RFC 2045 bodies, RFC 2047 words).
#pragma once

#include <string>
#include <string_view>

namespace mailkit::detail {

// Decodes what real mail sends: characters outside the alphabet (line breaks, blanks) are
// skipped, "=" padding closes a group, and a last group without padding still gives its
// one or two bytes. A lone sixth bit group gives nothing.
std::string DecodeBase64Lenient(std::string_view text);

// Padded base64 without line breaks.
std::string EncodeBase64(std::string_view bytes);

// Whether `text` is base64 as one RFC 2047 word holds it: alphabet characters, then at
// most two "=" at the end; missing padding is accepted.
bool IsWordBase64(std::string_view text);

}  // namespace mailkit::detail
