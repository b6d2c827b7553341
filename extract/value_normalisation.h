// Free-text values rewritten into the form ODBC drivers accept for a column's SQL type:
// plain decimal numbers with ".", integers, year-month-day, hour:minute:second, "1"/"0".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::u16string NormalizeNumber(std::u16string_view v);
std::u16string NormalizeInteger(std::u16string_view v);
std::u16string NormalizeDate(std::u16string_view v);
std::u16string ConvertSlashDate(std::u16string_view v);   // month/day/year
std::u16string ConvertDottedDate(std::u16string_view v);  // day.month.year
std::u16string NormalizeTime(std::u16string_view v);
std::u16string NormalizeTimestamp(std::u16string_view v);
std::u16string NormalizeBoolean(std::u16string_view v);

// The conversion for an ODBC SQL type code; other types leave the value unchanged.
std::u16string NormalizeForSqlType(std::int32_t sqlType, std::u16string_view v);
