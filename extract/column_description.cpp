/*
 * Builds the human-readable texts for a target column: its type from the field context's SQL type
 * code with size or precision, its nullability, and byte sizes and grouped numbers in the UI's
 * separator style. DescribeColumnType looks the code up in kTypes, fills that row's format with a
 * UI text and the field's size data, and strips the "SQL_" prefixes.
 */
#include "extract/column_description.h"

#include <stdexcept>
#include <utility>

#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

// Which of the field's size data a type's format takes: none, TPREC as a byte size, or TPREC and
// TSCAL.
enum class Part { None, Size, PrecisionScale };

struct TypeText {
    std::int32_t sqlType;
    const char16_t* format;
    int uiText;
    Part part;
};

// The ODBC 3 date and time types (91-93) read as their ODBC 2 names: "DATE", not
// "TYPE_DATE".
constexpr TypeText kTypes[] = {
    {1, u"%s: SQL_CHAR (%s)", 259, Part::Size},
    {12, u"%s: SQL_VARCHAR (%s)", 259, Part::Size},
    {-1, u"%s: SQL_LONGVARCHAR (%s)", 259, Part::Size},
    {-8, u"%s: SQL_WCHAR (%s)", 259, Part::Size},
    {-9, u"%s: SQL_WVARCHAR (%s)", 259, Part::Size},
    {-10, u"%s: SQL_WLONGVARCHAR (%s)", 259, Part::Size},
    {-2, u"%s: SQL_BINARY (%s)", 275, Part::Size},
    {-3, u"%s: SQL_VARBINARY (%s)", 275, Part::Size},
    {-4, u"%s: SQL_LONGVARBINARY (%s)", 275, Part::Size},
    {-7, u"%s: SQL_BIT", 260, Part::None},
    {-6, u"%s: SQL_TINYINT", 260, Part::None},
    {-5, u"%s: SQL_BIGINT", 260, Part::None},
    {4, u"%s: SQL_INTEGER", 260, Part::None},
    {5, u"%s: SQL_SMALLINT", 260, Part::None},
    {2, u"%s: SQL_NUMERIC(%lu,%d)", 261, Part::PrecisionScale},
    {3, u"%s: SQL_DECIMAL(%lu,%d)", 261, Part::PrecisionScale},
    {6, u"%s: SQL_FLOAT", 261, Part::None},
    {7, u"%s: SQL_REAL", 261, Part::None},
    {8, u"%s: SQL_DOUBLE", 261, Part::None},
    {9, u"%s: SQL_DATE", 262, Part::None},
    {10, u"%s: SQL_TIME", 262, Part::None},
    {11, u"%s: SQL_TIMESTAMP", 262, Part::None},
    {91, u"%s: SQL_DATE", 262, Part::None},
    {92, u"%s: SQL_TIME", 262, Part::None},
    {93, u"%s: SQL_TIMESTAMP", 262, Part::None},
    {101, u"%s: SQL_INTERVAL_YEAR", 262, Part::None},
    {102, u"%s: SQL_INTERVAL_MONTH", 262, Part::None},
    {103, u"%s: SQL_INTERVAL_DAY", 262, Part::None},
    {104, u"%s: SQL_INTERVAL_HOUR", 262, Part::None},
    {105, u"%s: SQL_INTERVAL_MINUTE", 262, Part::None},
    {106, u"%s: SQL_INTERVAL_SECOND", 262, Part::None},
    {107, u"%s: SQL_INTERVAL_YEAR_TO_MONTH", 262, Part::None},
    {108, u"%s: SQL_INTERVAL_DAY_TO_HOUR", 262, Part::None},
    {109, u"%s: SQL_INTERVAL_DAY_TO_MINUTE", 262, Part::None},
    {110, u"%s: SQL_INTERVAL_DAY_TO_SECOND", 262, Part::None},
    {111, u"%s: SQL_INTERVAL_HOUR_TO_MINUTE", 262, Part::None},
    {112, u"%s: SQL_INTERVAL_HOUR_TO_SECOND", 262, Part::None},
    {113, u"%s: SQL_INTERVAL_MINUTE_TO_SECOND", 262, Part::None},
};

// Keeps every description from reading past the field context's arrays.
void CheckIndex(std::size_t field, const DBFieldsContext& ctx) {
    if (field >= ctx.FieldCount()) {
        throw std::invalid_argument("field index out of range");
    }
}

}  // namespace

std::u16string DescribeColumnType(std::size_t field, const DBFieldsContext& ctx,
                                  const CAppState& state) {
    CheckIndex(field, ctx);
    // A field whose TAUTO is 1 gets UI text 264 alone, whatever its SQL type.
    if (ctx.TAUTO[field] == 1) {
        return UiText(264);
    }
    const std::int32_t type = ctx.TSQLT[field];
    // UI text 258 stands for any code not in kTypes; the first matching row ends the search.
    std::u16string text = UiText(258);
    for (const TypeText& t : kTypes) {
        if (t.sqlType != type) {
            continue;
        }
        switch (t.part) {
            case Part::Size:
                text = txt::Format(t.format, UiText(t.uiText),
                                   FormatByteSize(ctx.TPREC[field], state));
                break;
            case Part::PrecisionScale:
                text = txt::Format(t.format, UiText(t.uiText), ctx.TPREC[field], ctx.TSCAL[field]);
                break;
            case Part::None:
                text = txt::Format(t.format, UiText(t.uiText));
                break;
        }
        break;
    }
    // Removes the prefix from the whole result, e.g. type 91 gives "…: DATE"; a "SQL_" inside the
    // UI text goes as well.
    txt::Replace(text, u"SQL_", u"");
    return text;
}

std::u16string DescribeNullable(std::size_t field, const DBFieldsContext& ctx) {
    CheckIndex(field, ctx);
    // Any nonzero TNULL picks UI text 256, zero picks 257.
    return UiText(ctx.TNULL[field] != 0 ? 256 : 257);
}

std::u16string FormatByteSize(std::uint64_t count, const CAppState& state) {
    // A size reported as the largest value of a bit width means that width's full range.
    if (count == 65535U || count == 16777215U || count == 1073741823U || count == 2147483647U ||
        count == 4294967295U) {
        // The bumped size reads as a power of two: 65535 becomes 65536 and shows as "64 KB".
        ++count;
    }
    // The decimal separator is the opposite of FormatGroupedNumber's group separator.
    const char16_t* separator = state.germanUi == 1 ? u"," : u".";
    if (count < 1024) {
        return FormatGroupedNumber(count, state) + u" B";
    }
    constexpr std::pair<int, const char16_t*> kUnits[] = {
        {10, u" KB"}, {20, u" MB"}, {30, u" GB"}, {40, u" TB"}, {50, u" PB"}};
    std::size_t u = 0;
    // Picks the largest unit not above count: 1536 stays in KB since it is below 1 << 20.
    while (u + 1 < std::size(kUnits) && count >= (std::uint64_t{1} << kUnits[u + 1].first)) {
        ++u;
    }
    const std::uint64_t divisor = std::uint64_t{1} << kUnits[u].first;
    const std::uint64_t whole = count / divisor;
    // Hundredths are truncated, not rounded: 1536 gives whole 1 and 512 * 100 / 1024 = 50, shown
    // as "1.50 KB"; 1025 gives 0 hundredths and shows "1 KB".
    const std::uint64_t hundredths = (count % divisor) * 100 / divisor;
    std::u16string out = FormatGroupedNumber(whole, state);
    // A zero fraction is left out, so exact multiples show no separator.
    if (hundredths != 0) {
        out += separator + txt::Format(u"%0.2u", hundredths);
    }
    return out + kUnits[u].second;
}

std::u16string FormatGroupedNumber(std::uint64_t number, const CAppState& state) {
    const std::u16string digits = txt::Format(u"%u", number);
    const char16_t separator = state.germanUi == 1 ? u'.' : u',';
    std::u16string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it:
        // "1234567" becomes "1,234,567", or "1.234.567" when germanUi is 1.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += separator;
        }
        out += digits[i];
    }
    return out;
}
