// RFC 2047 encoded words in header fields, decoded word by word.
#pragma once

#include <string>
#include <string_view>

namespace mailkit::detail {

// Rewrites a raw header value so that every run of encoded words of one charset that
// stand next to each other (separated only by white space) becomes one base64 word of
// their joined bytes: each word's bytes are decoded on their own, so padding inside the
// run and a character split across two words survive the charset conversion. Malformed
// words and all other text stay as they are.
std::string JoinEncodedWords(std::string_view raw);

// A raw header value unfolded and decoded to text (encoded words, undeclared 8-bit text
// read as UTF-8, else windows-1252).
std::u16string DecodeHeaderText(std::string_view raw);

}  // namespace mailkit::detail
