// IMAP mailbox names in modified UTF-7 (RFC 3501 section 5.1.3).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mailkit::imap {

// Printable ASCII stays (with "&" as "&-"); every other run of characters becomes "&", the
// modified base64 of its UTF-16BE code units, and "-".
std::string EncodeMailboxName(std::u16string_view name);
// The reverse; nullopt for text that is not valid modified UTF-7.
std::optional<std::u16string> DecodeMailboxName(std::string_view encoded);

}  // namespace mailkit::imap
