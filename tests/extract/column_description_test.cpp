/*
 * Checks the texts shown for a column: byte sizes and grouped numbers in English and German
 * formats, the type description built from a field's SQL type, precision, scale and auto-increment
 * flag, and the nullability text. It also checks that an index past the last field throws. The
 * type test fills UI text entries first, because the descriptions start with those texts.
 */
#include "extract/column_description.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/state/app_state.h"
#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"

namespace {

using extract_test::U8;

TEST(ColumnDescription, ByteSizes) {
    CAppState english;
    CAppState german;
    german.germanUi = 1;
    // German swaps the group and decimal marks: 1,000 B becomes 1.000 B and 1.50 KB becomes 1,50
    // KB. The largest 64-bit value stays in PB as 16,383.99.
    const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
        {0, "0 B", "0 B"},
        {255, "255 B", "255 B"},
        {1000, "1,000 B", "1.000 B"},
        {1023, "1,023 B", "1.023 B"},
        {1024, "1 KB", "1 KB"},
        {1536, "1.50 KB", "1,50 KB"},
        {65535, "64 KB", "64 KB"},
        {1048575, "1,023.99 KB", "1.023,99 KB"},
        {1048576, "1 MB", "1 MB"},
        {16777215, "16 MB", "16 MB"},
        {1073741823, "1 GB", "1 GB"},
        {2147483647, "2 GB", "2 GB"},
        {4294967295, "4 GB", "4 GB"},
        {std::uint64_t{1} << 40, "1 TB", "1 TB"},
        {(std::uint64_t{1} << 50) * 3 / 2, "1.50 PB", "1,50 PB"},
        {~std::uint64_t{0}, "16,383.99 PB", "16.383,99 PB"},
    };
    for (const auto& [n, en, de] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(U8(FormatByteSize(n, english)), en);
        EXPECT_EQ(U8(FormatByteSize(n, german)), de);
    }
    // A mark goes between each group of three digits counted from the right; 999 and 0 get none.
    EXPECT_EQ(U8(FormatGroupedNumber(999, english)), "999");
    EXPECT_EQ(U8(FormatGroupedNumber(1234567, english)), "1,234,567");
    EXPECT_EQ(U8(FormatGroupedNumber(1234567, german)), "1.234.567");
    EXPECT_EQ(U8(FormatGroupedNumber(0, english)), "0");
}

TEST(ColumnDescription, TypesAndNullability) {
    UiTexts().at(256) = u"NULL allowed";
    UiTexts().at(257) = u"NOT NULL";
    UiTexts().at(258) = u"Other";
    UiTexts().at(259) = u"Text";
    UiTexts().at(260) = u"Integer";
    UiTexts().at(261) = u"Number";
    UiTexts().at(262) = u"Date/Time";
    UiTexts().at(264) = u"Auto number";
    UiTexts().at(275) = u"Binary SQL_BLOB";
    CAppState english;
    DBFieldsContext ctx;
    // add appends one field from its type, precision, scale, auto-increment flag and nullability;
    // the order of the calls gives the index used below.
    const auto add = [&ctx](std::int32_t type, std::uint32_t prec, std::int32_t scale,
                            std::int32_t autoInc, std::int32_t nullable) {
        FieldDefinition f;
        f.sqlType = type;
        f.precision = prec;
        f.scale = scale;
        f.autoIncrement = autoInc;
        f.nullable = nullable;
        ctx.AppendField(f);
    };
    add(12, 50, 0, 0, 1);
    add(2, 10, 2, 0, 0);
    add(4, 10, 0, 1, 0);
    add(-11, 16, 0, 0, 0);
    add(-4, 2147483647, 0, 0, 1);
    add(93, 23, 3, 0, 1);
    add(91, 10, 0, 0, 1);
    add(92, 8, 0, 0, 1);
    add(-9, 1536, 0, 0, 1);
    add(113, 0, 0, 0, 1);
    // Text and binary types show their precision as a byte size (2147483647 gives 2 GB, 1536 gives
    // 1.50 KB), NUMERIC shows (precision,scale), date and time types show no size, and an
    // auto-increment field shows only its label.
    const char* expected[] = {
        "Text: VARCHAR (50 B)",
        "Number: NUMERIC(10,2)",
        "Auto number",
        "Other",
        "Binary BLOB: LONGVARBINARY (2 GB)",
        "Date/Time: TIMESTAMP",
        "Date/Time: DATE",
        "Date/Time: TIME",
        "Text: WVARCHAR (1.50 KB)",
        "Date/Time: INTERVAL_MINUTE_TO_SECOND",
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U8(DescribeColumnType(i, ctx, english)), expected[i]);
    }
    // Field 0 was added nullable and field 1 not.
    EXPECT_EQ(U8(DescribeNullable(0, ctx)), "NULL allowed");
    EXPECT_EQ(U8(DescribeNullable(1, ctx)), "NOT NULL");
    // Index 10 is one past the ten fields, so both lookups throw.
    EXPECT_THROW(DescribeColumnType(10, ctx, english), std::invalid_argument);
    EXPECT_THROW(DescribeNullable(10, ctx), std::invalid_argument);
}

}  // namespace
