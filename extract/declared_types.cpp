/*
 * Corrects the SQL types of a table's columns that a driver reports as text but whose catalogue
 * type name is a known numeric, date, time or boolean type. ApplyDeclaredTypes reads each column's
 * TYPE_NAME through SQLColumns, NonTextDeclaredType parses that name with any "(precision,scale)"
 * suffix, and the field context's type, precision and scale are overwritten for matching text
 * columns only.
 */
#include "extract/declared_types.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "extract/field_context.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

// Catalogue rows read for one table; a table has far fewer columns.
constexpr int kMaxCatalogueRows = 10000;

// SQLColumns result columns.
constexpr int kTableNameColumn = 3;
constexpr int kColumnNameColumn = 4;
constexpr int kTypeNameColumn = 6;

// Exact match on an already upper-cased, trimmed name; text types such as VARCHAR are absent, so
// they yield nothing and stay unchanged.
std::optional<std::int32_t> SqlTypeOfName(std::u16string_view name) {
    static constexpr struct {
        std::u16string_view name;
        std::int32_t sqlType;
    } kNames[] = {
        {u"DECIMAL", 3},  {u"NUMERIC", 2},    {u"INTEGER", 4},          {u"INT", 4},
        {u"SMALLINT", 5}, {u"TINYINT", -6},   {u"BIGINT", -5},          {u"FLOAT", 6},
        {u"REAL", 7},     {u"DOUBLE", 8},     {u"DOUBLE PRECISION", 8}, {u"DATE", 91},
        {u"TIME", 92},    {u"TIMESTAMP", 93}, {u"DATETIME", 93},        {u"BOOLEAN", -7},
        {u"BOOL", -7},    {u"BIT", -7},
    };
    for (const auto& n : kNames) {
        if (n.name == name) {
            return n.sqlType;
        }
    }
    return std::nullopt;
}

template <typename T>
std::optional<T> Number(std::u16string_view text) {
    const std::string ascii = txt::ToUtf8(txt::Trim(text));
    T value{};
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // The whole trimmed text must be one number: "10" parses, while "10a", an empty text or a
    // negative value for an unsigned type do not.
    if (ascii.empty() || ec != std::errc() || end != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

bool IsTextSqlType(std::int32_t sqlType) {
    return sqlType == 1 || sqlType == 12 || sqlType == -1 || sqlType == -8 || sqlType == -9 ||
           sqlType == -10;
}

std::optional<DeclaredType> NonTextDeclaredType(std::u16string_view typeName) {
    const std::size_t open = typeName.find(u'(');
    // The part before "(" (all of it when there is none) names the type: " decimal (10,2)" gives
    // DECIMAL.
    const auto type = SqlTypeOfName(txt::ToUpper(txt::Trim(typeName.substr(0, open))));
    if (!type) {
        return std::nullopt;
    }
    DeclaredType declared;
    declared.sqlType = *type;
    if (open != std::u16string_view::npos) {
        const std::size_t close = typeName.find(u')', open);
        // Without ")" the arguments run to the end. "DECIMAL(10,2)" gives precision 10 and scale
        // 2; "DECIMAL(10)" gives only precision.
        const std::u16string_view args = typeName.substr(
            open + 1, close == std::u16string_view::npos ? close : close - open - 1);
        const std::size_t comma = args.find(u',');
        declared.precision = Number<std::uint32_t>(args.substr(0, comma));
        if (comma != std::u16string_view::npos) {
            declared.scale = Number<std::int32_t>(args.substr(comma + 1));
        }
    }
    return declared;
}

void ApplyDeclaredTypes(DBFieldsContext& ctx, odbc::Connection& connection,
                        std::u16string_view table) {
    // Nothing to correct and no catalogue query when no field has a text type.
    if (std::none_of(ctx.TSQLT.begin(), ctx.TSQLT.end(), IsTextSqlType)) {
        return;
    }
    std::map<std::u16string, std::u16string> typeNames;  // column -> TYPE_NAME
    try {
        odbc::Statement st(connection);
        st.Columns(std::nullopt, std::nullopt, std::u16string(table), std::nullopt);
        // The table argument is a pattern: rows of other tables are passed over.
        for (int row = 0; row < kMaxCatalogueRows && st.Fetch(); ++row) {
            const auto tableName = st.GetText(kTableNameColumn);
            const auto column = st.GetText(kColumnNameColumn);
            const auto typeName = st.GetText(kTypeNameColumn);
            if (tableName && *tableName == table && column && typeName) {
                // try_emplace keeps the first row for a column name; names are matched by exact
                // case.
                typeNames.try_emplace(*column, *typeName);
            }
        }
    } catch (const odbc::Error&) {
        // A catalogue failure leaves the context untouched, as nothing is changed before the loop
        // below.
        return;
    }
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        const auto it = typeNames.find(ctx.TNAME[i]);
        if (!IsTextSqlType(ctx.TSQLT[i]) || it == typeNames.end()) {
            continue;
        }
        if (const auto declared = NonTextDeclaredType(it->second)) {
            ctx.TSQLT[i] = declared->sqlType;
            // A part the declared name lacks keeps the driver's value: "INTEGER" changes only the
            // type.
            ctx.TPREC[i] = declared->precision.value_or(ctx.TPREC[i]);
            ctx.TSCAL[i] = declared->scale.value_or(ctx.TSCAL[i]);
        }
    }
}
