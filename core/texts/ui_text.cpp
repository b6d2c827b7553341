/*
 * Stores the table's texts and bounds-checks every index access.
 */
#include "core/texts/ui_text.h"

#include <stdexcept>
#include <string>

const std::u16string& UiTextTable::at(int n) const {
    if (n < 0 || n >= kSize) {
        throw std::invalid_argument("UI text index out of range: " + std::to_string(n));
    }
    return texts_[static_cast<std::size_t>(n)];
}

std::u16string& UiTextTable::at(int n) {
    if (n < 0 || n >= kSize) {
        throw std::invalid_argument("UI text index out of range: " + std::to_string(n));
    }
    return texts_[static_cast<std::size_t>(n)];
}

// Entries are emptied in place; the table keeps all 1600 slots.
void UiTextTable::Clear() {
    for (auto& t : texts_) {
        t.clear();
    }
}
