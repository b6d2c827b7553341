// Column types as the table declares them, for drivers that report some declared types
// as text: the SQLite driver describes a DECIMAL(p,s) column as VARCHAR.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class DBFieldsContext;

namespace odbc {
class Connection;
}

struct DeclaredType {
    std::int32_t sqlType = 0;
    std::optional<std::uint32_t> precision;
    std::optional<std::int32_t> scale;
};

// The non-text SQL type a declared type name stands for, with its "(precision,scale)":
// "DECIMAL(12,2)" gives SQL_DECIMAL, 12, 2. None for text types and unknown names.
std::optional<DeclaredType> NonTextDeclaredType(std::u16string_view typeName);

// CHAR, VARCHAR, LONGVARCHAR and their wide forms.
bool IsTextSqlType(std::int32_t sqlType);

// Fields described with a text type whose column the column catalogue declares with a
// non-text type name (TYPE_NAME) take the SQL type of that name. Catalogue errors change
// nothing.
void ApplyDeclaredTypes(DBFieldsContext& ctx, odbc::Connection& connection,
                        std::u16string_view table);
