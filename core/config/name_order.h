// The order of names in lists and in the run queue: by their letters without regard to
// case or accents ("alpha", "Beta", "Ölshop", "Zulu"), then as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text names are compared by: compatibility-decomposed, accents and other combining
// marks dropped, case-folded (UTF-8).
std::string NameOrderKey(std::u16string_view name);

// True when `a` sorts before `b`.
bool NameLess(std::u16string_view a, std::u16string_view b);

struct NamedRow {
    std::int64_t id = 0;
    std::u16string name;
};

// The IDs of the rows in name order (descending: the reverse), rows of equal names by ID.
std::vector<std::int64_t> IdsInNameOrder(std::vector<NamedRow> rows, bool descending);
