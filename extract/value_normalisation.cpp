/*
 * Rewrites free-text values into plain forms by ODBC SQL type code, with NormalizeForSqlType
 * choosing the conversion. Numbers keep only digits, "." "," and signs, then the separator pattern
 * decides which mark is decimal. Dates are split at their separator, times at colons, and
 * timestamps at the first blank into a date and a time part. Truth values become "1" or "0".
 */
#include "extract/value_normalisation.h"

#include <algorithm>

#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

constexpr auto npos = std::u16string::npos;

void RemoveAll(std::u16string& s, char16_t c) {
    std::erase(s, c);
}

std::ptrdiff_t CountOf(const std::u16string& s, char16_t c) {
    return std::count(s.begin(), s.end(), c);
}

// Two separators of one kind: first number, second number, year after the second.
std::u16string ConvertSeparatedDate(std::u16string_view v, char16_t sep, bool dayFirst) {
    const std::size_t a = v.find(sep);
    if (a == npos) {
        return {};
    }
    const std::size_t b = v.find(sep, a + 1);
    if (b == npos) {
        return {};
    }
    const std::int32_t first = txt::ToLong(v.substr(0, a));
    const std::int32_t second = txt::ToLong(v.substr(a + 1));
    const std::int32_t year = txt::ToLong(v.substr(b + 1));
    const std::int32_t day = dayFirst ? first : second;
    const std::int32_t month = dayFirst ? second : first;
    return txt::Format(u"%0.4d-%0.2d-%0.2d", year, month, day);
}

}  // namespace

std::u16string NormalizeNumber(std::u16string_view v) {
    const std::u16string trimmed = txt::Trim(v);
    std::u16string n;
    for (const char16_t c : trimmed) {
        // Spaces, letters and currency signs are dropped here, so "EUR 1 234,50" becomes
        // "1234,50".
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'-' || c == u'+') {
            n += c;
        }
    }
    const std::size_t d = n.find(u'.');
    const std::size_t c = n.find(u',');
    // Only dots: one dot is the decimal point, several are thousands marks, so "1.234.567" gives
    // "1234567".
    if (d != npos && c == npos) {
        if (CountOf(n, u'.') > 1) {
            RemoveAll(n, u'.');
        }
    } else if (d != npos && c != npos && c < d) {
        RemoveAll(n, u',');
    } else if (d != npos && c != npos) {
        RemoveAll(n, u'.');
        std::replace(n.begin(), n.end(), u',', u'.');
    } else if (c != npos) {
        // A single comma is taken as decimal, so "1,234" gives "1.234"; several commas are all
        // removed.
        if (CountOf(n, u',') == 1) {
            n[c] = u'.';
        } else {
            RemoveAll(n, u',');
        }
    }
    // A minus counts only at the very start; "5-" gives "5" and every "+" is dropped.
    const bool negative = n.find(u'-') == 0;
    RemoveAll(n, u'-');
    RemoveAll(n, u'+');
    if (negative) {
        n.insert(n.begin(), u'-');
    }
    // Nothing numeric left, such as from "n/a", gives "0".
    if (n.empty() || n == u"." || n == u"," || n == u"+" || n == u"-") {
        return u"0";
    }
    return n;
}

std::u16string NormalizeInteger(std::u16string_view v) {
    std::u16string n = NormalizeNumber(v);
    const std::size_t d = n.find(u'.');
    // Truncates without rounding: "12,9" becomes "12.9" and then "12".
    if (d != npos) {
        n.resize(d);
    }
    return n;
}

std::u16string NormalizeDate(std::u16string_view v) {
    const std::u16string t = txt::Trim(v);
    if (t.empty()) {
        return {};
    }
    // Any dot means day first, even when slashes are present too.
    if (t.find(u'.') != npos) {
        return ConvertDottedDate(t);
    }
    // Values already in year-month-day form with dashes at positions 4 and 7 pass through; other
    // dashed values reach the slash conversion, which finds no "/" and returns empty.
    if (t.find(u'-') != npos && t.size() == 10 && t[4] == u'-' && t[7] == u'-') {
        return t;
    }
    return ConvertSlashDate(t);
}

std::u16string ConvertSlashDate(std::u16string_view v) {
    return ConvertSeparatedDate(v, u'/', false);
}

std::u16string ConvertDottedDate(std::u16string_view v) {
    return ConvertSeparatedDate(v, u'.', true);
}

std::u16string NormalizeTime(std::u16string_view v) {
    const std::u16string t = txt::Trim(v);
    if (t.empty()) {
        return {};
    }
    std::u16string_view hour;
    std::u16string_view minute;
    std::u16string_view second;
    // Without a colon, hour, minute and second all stay empty; "9:5" gives hour "9" and minute
    // "5", padded to "09:05".
    const std::size_t a = t.find(u':');
    if (a != npos) {
        const std::u16string_view all(t);
        hour = all.substr(0, a);
        const std::u16string_view rest = all.substr(a + 1);
        const std::size_t b = rest.find(u':');
        if (b != npos) {
            minute = rest.substr(0, b);
            second = rest.substr(b + 1);
        } else {
            minute = rest;
        }
    }
    return txt::Format(u"%0.2d:%0.2d:%0.2d", txt::ToLong(hour), txt::ToLong(minute),
                       txt::ToLong(second));
}

std::u16string NormalizeTimestamp(std::u16string_view v) {
    const std::u16string t = txt::Trim(v);
    if (t.empty()) {
        return {};
    }
    std::u16string_view date;
    std::u16string_view time;
    const std::u16string_view all(t);
    const std::size_t blank = all.find(u' ');
    if (blank != npos) {
        date = all.substr(0, blank);
        // The time part keeps its leading blank, which NormalizeTime trims; a time-only value
        // leaves the date empty, so the result starts with a blank.
        time = all.substr(blank);
    } else if (all.find(u':') != npos) {
        time = all;
    } else {
        date = all;
    }
    return NormalizeDate(date) + u" " + NormalizeTime(time);
}

std::u16string NormalizeBoolean(std::u16string_view v) {
    // Case and surrounding blanks are ignored, so " ja " gives "1"; anything unlisted, including
    // empty, gives "0".
    const std::u16string u = txt::Trim(txt::ToUpper(v));
    return (u == u"YES" || u == u"JA" || u == u"TRUE" || u == u"1") ? u"1" : u"0";
}

std::u16string NormalizeForSqlType(std::int32_t sqlType, std::u16string_view v) {
    // Both the older and the newer ODBC date, time and timestamp codes are handled; character and
    // other types are copied unchanged.
    switch (sqlType) {
        case -7:  // SQL_BIT
            return NormalizeBoolean(v);
        case -6:  // SQL_TINYINT
        case -5:  // SQL_BIGINT
        case 4:   // SQL_INTEGER
        case 5:   // SQL_SMALLINT
            return NormalizeInteger(v);
        case 2:  // SQL_NUMERIC
        case 3:  // SQL_DECIMAL
        case 6:  // SQL_FLOAT
        case 7:  // SQL_REAL
        case 8:  // SQL_DOUBLE
            return NormalizeNumber(v);
        case 9:   // SQL_DATE
        case 91:  // SQL_TYPE_DATE
            return NormalizeDate(v);
        case 10:  // SQL_TIME
        case 92:  // SQL_TYPE_TIME
            return NormalizeTime(v);
        case 11:  // SQL_TIMESTAMP
        case 93:  // SQL_TYPE_TIMESTAMP
            return NormalizeTimestamp(v);
        default:
            return std::u16string(v);
    }
}
