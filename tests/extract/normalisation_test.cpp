/*
 * These table-driven tests check the value normalisers. Each case names the function, the input
 * and the expected output. A second table checks that NormalizeForSqlType picks the normaliser by
 * numeric type code, or keeps the value unchanged. Strings are compared as UTF-8, so failures
 * print readably.
 */
#include <gtest/gtest.h>

#include <functional>

#include "extract/value_normalisation.h"
#include "platform/text/utf.h"

namespace {

using Fn = std::function<std::u16string(std::u16string_view)>;

struct Case {
    const char* name;
    // std::function lets one table mix normalisers that share the same signature.
    Fn fn;
    std::u16string in;
    std::u16string out;
};

TEST(Normalisation, Conversions) {
    const Fn num = NormalizeNumber;
    const Fn integer = NormalizeInteger;
    const Fn date = NormalizeDate;
    const Fn time = NormalizeTime;
    const Fn stamp = NormalizeTimestamp;
    const Fn boolean = NormalizeBoolean;
    // The number cases show the separator rule. If both separators appear, the last one is the
    // decimal mark. Several of the same kind are thousands marks. A single one is a decimal mark.
    // Input with no digits gives "0".
    const Case cases[] = {
        {"number comma decimal", num, u"1.234,50", u"1234.50"},
        {"number point decimal", num, u"1,234.50", u"1234.50"},
        {"number points only", num, u"1.234.567", u"1234567"},
        {"number commas only", num, u"1,234,567", u"1234567"},
        {"number one comma", num, u"12,5", u"12.5"},
        {"number one point", num, u"3.14", u"3.14"},
        {"number negative", num, u"-1.234,5", u"-1234.5"},
        {"number trailing minus", num, u"EUR 1.234,50-", u"1234.50"},
        {"number plus", num, u"+7", u"7"},
        {"number blanks", num, u"  42  ", u"42"},
        {"number letters", num, u"abc", u"0"},
        {"number empty", num, u"", u"0"},
        {"number lone point", num, u".", u"0"},
        {"number lone minus", num, u"-", u"0"},
        {"integer comma decimal", integer, u"1.234,50", u"1234"},
        {"integer cut not rounded", integer, u"12,9", u"12"},
        {"integer below one", integer, u"0,5", u"0"},
        {"integer starts with point", integer, u",5", u""},
        {"integer negative fraction", integer, u"-,5", u"-"},
        {"date dotted", date, u"5.3.2021", u"2021-03-05"},
        {"date slashed (month first)", date, u"3/5/2021", u"2021-03-05"},
        {"date iso", date, u"2021-03-05", u"2021-03-05"},
        {"date short iso", date, u"2021-3-5", u""},
        {"date two-digit year", date, u"05.03.21", u"0021-03-05"},
        {"date with time", date, u"5.3.2021 14:30", u"2021-03-05"},
        {"date one separator", date, u"5.3", u""},
        {"date empty", date, u"  ", u""},
        {"date no range check", date, u"31.2.2021", u"2021-02-31"},
        {"time short", time, u"9:5", u"09:05:00"},
        {"time fraction", time, u"14:30:59.123", u"14:30:59"},
        {"time suffix", time, u"2:30 PM", u"02:30:00"},
        {"time no colon", time, u"14", u"00:00:00"},
        {"time empty", time, u"", u""},
        {"stamp dotted", stamp, u"5.3.2021 14:30", u"2021-03-05 14:30:00"},
        {"stamp slashed", stamp, u"3/5/2021 9:05:07", u"2021-03-05 09:05:07"},
        {"stamp date only", stamp, u"2021-03-05", u"2021-03-05 "},
        {"stamp time only", stamp, u"14:30", u" 14:30:00"},
        {"stamp empty", stamp, u"", u""},
        {"bool yes", boolean, u"yes", u"1"},
        {"bool ja with blanks", boolean, u"  Ja ", u"1"},
        {"bool true", boolean, u"true", u"1"},
        {"bool one", boolean, u"1", u"1"},
        {"bool no", boolean, u"no", u"0"},
        {"bool zero", boolean, u"0", u"0"},
        {"bool y", boolean, u"y", u"0"},
        {"bool wahr", boolean, u"wahr", u"0"},
        {"bool empty", boolean, u"", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The trace shows the case name, because every case goes through this one comparison.
        EXPECT_EQ(txt::ToUtf8(c.fn(c.in)), txt::ToUtf8(c.out));
    }
}

TEST(Normalisation, BySqlType) {
    struct TypeCase {
        std::int32_t type;
        std::u16string in;
        std::u16string out;
    };
    // Each code is paired with an input whose output shows which normaliser it reaches: boolean,
    // integer, decimal, date, time or timestamp.
    const TypeCase cases[] = {
        {-7, u"Yes", u"1"},
        {-6, u"12,7", u"12"},
        {-5, u"1.000.000", u"1000000"},
        {4, u" 42 ", u"42"},
        {5, u"-3", u"-3"},
        {2, u"1.234,5", u"1234.5"},
        {3, u"9,99", u"9.99"},
        {6, u"1,5", u"1.5"},
        {7, u"2,5", u"2.5"},
        {8, u"3,5", u"3.5"},
        {9, u"1.2.2020", u"2020-02-01"},
        {91, u"2/1/2020", u"2020-02-01"},
        {10, u"8:1", u"08:01:00"},
        {92, u"8:1:2", u"08:01:02"},
        {11, u"1.2.2020 8:00", u"2020-02-01 08:00:00"},
        {93, u"2/1/2020 8:00", u"2020-02-01 08:00:00"},
        // Character, wide, long and binary columns keep the value as it is.
        {12, u" 1.234,5 ", u" 1.234,5 "},
        {-9, u"yes", u"yes"},
        {-1, u"5.3.2021", u"5.3.2021"},
        {-4, u"x", u"x"},
        {-11, u"x", u"x"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        // The trace gives the type code, so a wrong mapping points to its code.
        EXPECT_EQ(txt::ToUtf8(NormalizeForSqlType(c.type, c.in)), txt::ToUtf8(c.out));
    }
}

}  // namespace
