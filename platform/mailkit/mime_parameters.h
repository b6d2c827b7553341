// Parameters of a Content-Type or Content-Disposition field (RFC 2045, RFC 2231).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mailkit::detail {

// The decoded value of parameter `name` (lower case) in a raw field value; none when the
// field lacks it. RFC 2231 sections ("name*0*", "name*1", ...) are joined in the order of
// their numbers, wherever they stand in the field, and take the charset of section 0; a
// "name*" value is decoded with its own charset; a plain value is RFC 2047 decoded.
std::optional<std::u16string> HeaderParameter(std::string_view rawValue, std::string_view name);

}  // namespace mailkit::detail
