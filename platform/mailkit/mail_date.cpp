/*
 * Converts a DateTime's Unix seconds to calendar fields with the reentrant localtime_r and
 * gmtime_r. Both paths share Fields, which turns tm's 1900-based year and 0-based month into plain
 * numbers.
 */
#include "platform/mailkit/mail_date.h"

#include <ctime>

namespace mailkit {

namespace {

txt::LocalTime Fields(const std::tm& tm) {
    txt::LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.dayOfWeek = tm.tm_wday;
    return lt;
}

}  // namespace

// If the C library cannot convert the time, the result is default-constructed fields, not an
// error.
txt::LocalTime DateTime::ToLocalFields() const {
    const auto t = static_cast<std::time_t>(t_);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        return {};
    }
    return Fields(tm);
}

txt::LocalTime DateTime::ToUtcFields() const {
    const auto t = static_cast<std::time_t>(t_);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) {
        return {};
    }
    return Fields(tm);
}

}  // namespace mailkit
