// What SQLDescribeColW tells about one result column.
#pragma once

#include <cstdint>
#include <string>

namespace odbc {

struct ColumnInfo {
    std::u16string name;
    short sqlType = 0;  // sqltype:: code
    std::uint64_t columnSize = 0;
    short decimalDigits = 0;
    short nullable = 2;  // 0 no nulls, 1 nullable, 2 unknown (SQL_NULLABLE_UNKNOWN)
};

}  // namespace odbc
