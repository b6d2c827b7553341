// Tag text: flat "<NAME>value</NAME>" elements, simply concatenated. Text values are
// escaped ("&" first, then "<" and ">"); a reader takes the first element of a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

std::u16string MakeTag(std::u16string_view name, std::u16string_view value);
std::u16string MakeTagInt(std::u16string_view name, std::int32_t value);
std::u16string MakeTagULong(std::u16string_view name, std::uint32_t value);

// Missing element or closing tag: empty text or 0.
std::u16string ReadTag(std::u16string_view tagText, std::u16string_view name);
std::int32_t ReadTagInt(std::u16string_view tagText, std::u16string_view name);
std::uint32_t ReadTagULong(std::u16string_view tagText, std::u16string_view name);

// The same reads on one text, found by one scan: each read costs about as much as its
// value, however long the text. Names of letters, digits and "_" are indexed; any other
// name is searched as the plain reads do. The text must outlive the index.
class TagIndex {
  public:
    explicit TagIndex(std::u16string_view tagText);

    std::u16string Read(std::u16string_view name) const;
    std::int32_t ReadInt(std::u16string_view name) const;
    std::uint32_t ReadULong(std::u16string_view name) const;

  private:
    std::u16string RawValue(std::u16string_view name) const;

    std::u16string_view text_;
    std::unordered_map<std::u16string_view, std::size_t> opens_;  // the first "<name>"
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> closes_;  // "</name>"
};
