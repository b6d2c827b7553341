// Tag text: flat "<NAME>value</NAME>" elements, simply concatenated. Text values are
// escaped ("&" first, then "<" and ">"); a reader takes the first element of a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::u16string MakeTag(std::u16string_view name, std::u16string_view value);
std::u16string MakeTagInt(std::u16string_view name, std::int32_t value);
std::u16string MakeTagULong(std::u16string_view name, std::uint32_t value);

// Missing element or closing tag: empty text or 0.
std::u16string ReadTag(std::u16string_view tagText, std::u16string_view name);
std::int32_t ReadTagInt(std::u16string_view tagText, std::u16string_view name);
std::uint32_t ReadTagULong(std::u16string_view tagText, std::u16string_view name);
