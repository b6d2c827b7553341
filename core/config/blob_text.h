// How one text is stored in a long binary column: trimmed, "{{EMPTY}}" for the
// empty text, one blank appended, UTF-16LE code units without terminator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using ByteArray = std::vector<std::uint8_t>;

inline constexpr std::u16string_view kEmptyBlobMarker = u"{{EMPTY}}";

// Resizes `bytes` to the stored size and fills it.
void WriteBlobText(std::u16string text, ByteArray& bytes);
// An empty array (or a NULL column read as one) gives the empty text.
std::u16string ReadBlobText(const ByteArray& bytes);
