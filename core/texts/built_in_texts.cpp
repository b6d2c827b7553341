/*
 * Supplies the English texts parsed from the bytes built into the program, and uses them to fill
 * gaps in a UI text table or in single lookups.
 */
#include "core/texts/built_in_texts.h"

#include <memory>
#include <string_view>

#include "core/texts/built_in_texts_data.h"
#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"

const UiTextTable& BuiltInEnglishTexts() {
    // A function-local static is built once, on the first call, even when threads race; later
    // calls return the same table.
    static const std::unique_ptr<const UiTextTable> table = [] {
        auto t = std::make_unique<UiTextTable>();
        LoadLanguageText(*t, std::string_view(reinterpret_cast<const char*>(kBuiltInEnglishLang),
                                              kBuiltInEnglishLangSize));
        return t;
    }();
    return *table;
}

const std::u16string& UiTextOrEnglish(int n) {
    const std::u16string& text = UiText(n);
    // Returns a reference into one of two long-lived tables, never a copy.
    return text.empty() ? BuiltInEnglishTexts().at(n) : text;
}

int FillMissingTexts(UiTextTable& table) {
    const UiTextTable& english = BuiltInEnglishTexts();
    int filled = 0;
    for (int n = 0; n < UiTextTable::kSize; ++n) {
        if (table.at(n).empty() && !english.at(n).empty()) {
            table.at(n) = english.at(n);
            ++filled;
        }
    }
    return filled;
}
