// The values that bind to statement parameters, and the SQL type codes callers name.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace odbc {

// Calendar date and time as the driver sees it (no time zone); fraction in nanoseconds.
struct Timestamp {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t fraction = 0;
    bool operator==(const Timestamp&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

// SQL NULL.
struct Null {
    bool operator==(const Null&) const = default;
};

using Value = std::variant<Null, std::int64_t, double, std::u16string, Timestamp, Bytes>;

// SQL data type codes (sql.h / sqlucode.h values) for parameter types and metadata.
namespace sqltype {
inline constexpr short kChar = 1;
inline constexpr short kNumeric = 2;
inline constexpr short kDecimal = 3;
inline constexpr short kInteger = 4;
inline constexpr short kSmallInt = 5;
inline constexpr short kFloat = 6;
inline constexpr short kReal = 7;
inline constexpr short kDouble = 8;
inline constexpr short kDateTime = 9;
inline constexpr short kVarChar = 12;
inline constexpr short kTypeDate = 91;
inline constexpr short kTypeTime = 92;
inline constexpr short kTypeTimestamp = 93;
inline constexpr short kLongVarChar = -1;
inline constexpr short kBinary = -2;
inline constexpr short kVarBinary = -3;
inline constexpr short kLongVarBinary = -4;
inline constexpr short kBigInt = -5;
inline constexpr short kTinyInt = -6;
inline constexpr short kBit = -7;
inline constexpr short kWChar = -8;
inline constexpr short kWVarChar = -9;
inline constexpr short kWLongVarChar = -10;
}  // namespace sqltype

// How a parameter is declared to the driver (SQLBindParameter's ParameterType,
// ColumnSize and DecimalDigits).
struct ParamType {
    short sqlType = sqltype::kWVarChar;
    std::uint64_t columnSize = 0;
    short decimalDigits = 0;
};

}  // namespace odbc
