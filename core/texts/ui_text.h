// The UI text table: exactly 1600 texts, empty until a language file is loaded.
#pragma once

#include <array>
#include <string>

class UiTextTable {
  public:
    static constexpr int kSize = 1600;

    // Throws std::invalid_argument for an index outside 0..1599.
    const std::u16string& at(int n) const;
    std::u16string& at(int n);
    void Clear();

  private:
    std::array<std::u16string, kSize> texts_;
};

UiTextTable& UiTexts();

// UI text #n of the process's table.
inline const std::u16string& UiText(int n) {
    return UiTexts().at(n);
}
