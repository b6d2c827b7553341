// Wall-clock time as 64-bit seconds since 1970 and its local calendar form.
// Tests may replace the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace txt {

using Time = std::int64_t;

struct LocalTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int dayOfWeek = 4;  // 0 = Sunday
};

Time Now();
// Replaces the clock until reset with an empty function.
void SetClockForTest(std::function<Time()> clock);

LocalTime ToLocal(Time t);
// Local calendar time to seconds, daylight saving chosen by the system; -1 when invalid.
Time FromLocal(const LocalTime& lt);

// strftime on the local time of `t` (ASCII conversions such as "%Y-%m-%d").
std::u16string FormatLocal(Time t, std::string_view strftimeFormat);

}  // namespace txt
