/*
 * Checks the stored text form of field definitions. It covers stored and working source-mode
 * numbers, the tokens for spaces and control characters in column names, writing and reading the
 * tag text, damaged counts and missing tags, merging stored user settings into freshly described
 * columns by name, and clearing a context. Reading refills a DBFieldsContext whose per-field
 * arrays keep one entry per field. LogCapture checks that only the case meant to log does so.
 */
#include "extract/field_definitions.h"

#include <gtest/gtest.h>

#include "core/state/app_state.h"
#include "core/texts/tag_text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"

namespace {

using extract_test::LogCapture;
using extract_test::TextField;

using extract_test::U8;

TEST(SourceModes, StoredAndWorkingNumbers) {
    // A three-digit stored value whose last digit is 0 to 3 maps to (3 + last digit) × 1000 + its
    // hundreds digit, so 203 gives 6002 and 301 gives 4003. Small values are added to 1000, as 2
    // gives 1002. 304, 7 and −5 fall back to 1000.
    const std::pair<std::int32_t, std::int32_t> fromStored[] = {
        {2, 1002},   {6, 2000},   {400, 1006}, {203, 6002}, {7, 1000},   {-5, 1000},
        {0, 1000},   {1, 1001},   {100, 3001}, {101, 4001}, {102, 5001}, {103, 6001},
        {300, 3003}, {301, 4003}, {302, 5003}, {303, 6003}, {5, 1005},   {304, 1000},
    };
    for (const auto& [stored, working] : fromStored) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(SourceModeFromStored(stored), working);
    }
    // 1000, 1006, 2000 and 6003 have shorter stored forms; 3004, 3101 and 4030 are stored as they
    // are.
    const std::pair<std::int32_t, std::int32_t> toStored[] = {
        {1000, 0}, {3004, 3004}, {6003, 303}, {1006, 400}, {2000, 6}, {3101, 3101}, {4030, 4030},
    };
    for (const auto& [working, stored] : toStored) {
        SCOPED_TRACE(working);
        EXPECT_EQ(SourceModeToStored(working), stored);
    }
}

TEST(ColumnNames, TokensRoundTrip) {
    LogCapture log;
    const std::u16string nbsp = u"a\u00a0b";
    const std::u16string odd = u"a\uc2a0b";
    // Spaces become [SPACE], including a trailing one, and tab and newline become [\t] and [\n]. A
    // real no-break space is kept unchanged, while the character in odd is the one written as
    // [NBSP], and decoding [NBSP] gives it back.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"Order Date", u"Order[SPACE]Date"},
        {u"a\tb", u"a[\\t]b"},
        {u"a\nb", u"a[\\n]b"},
        {nbsp, nbsp},
        {odd, u"a[NBSP]b"},
        {u"Customer Name ", u"Customer[SPACE]Name[SPACE]"},
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(U8(name));
        EXPECT_EQ(U8(EncodeColumnName(name)), U8(stored));
        EXPECT_EQ(U8(DecodeColumnName(stored)), U8(name));
    }
    // None of these names logs; only a leading space does, as the next test shows.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ColumnNames, LeadingWhiteSpaceIsKeptAndLogged) {
    LogCapture log;
    // The decoded name keeps its leading space, while the log line shows both the stored form and
    // the trimmed name.
    EXPECT_EQ(U8(DecodeColumnName(u"[SPACE]Total")), " Total");
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(U8(lines[0]), "Column name starts with white space: [SPACE]Total, used as Total");
}

TEST(FieldDefinitions, StoredFormOfTheExample) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"Customer Name", u"Name:"));
    // The count tag comes first, then ten tags per field, each suffixed with the field's index.
    // Mode 1000 is written as 0 and the space in the name as [SPACE].
    EXPECT_EQ(U8(WriteFieldDefinitions(ctx)),
              "<ZARVINDO_NOF>1</ZARVINDO_NOF><TNULL0>0</TNULL0><TPREC0>255</TPREC0>"
              "<TSCAL0>0</TSCAL0><TSQLT0>12</TSQLT0><TAUTO0>0</TAUTO0>"
              "<TNAME0>Customer[SPACE]Name</TNAME0><SMODE0>0</SMODE0><SNAME0>Name:</SNAME0>"
              "<SEND0>[ENDOFLINE]</SEND0><SDEFA0></SDEFA0><SJUMP0></SJUMP0>");
}

TEST(FieldDefinitions, WriteThenReadKeepsDefinitions) {
    LogCapture log;
    DBFieldsContext ctx;
    // The label holds <, > and &, the precision is the largest uint32 and the scale is negative;
    // all must come back unchanged.
    FieldDefinition a = TextField(u"Order\tNo", u"Order <no> & more:", u"[BLANKLINE]");
    a.nullable = 1;
    a.precision = 4294967295U;
    a.scale = -3;
    a.sqlType = 93;
    a.defaultValue = u"n/a";
    a.jumpText = u"Billing";
    FieldDefinition b = TextField(u"ID", u"");
    b.autoIncrement = 1;
    b.mode = 6003;
    b.sqlType = -4;
    FieldDefinition c = TextField(u"Att", u"", u"[ENDOFLINE]", 3117);
    ctx.AppendField(a);
    ctx.AppendField(b);
    ctx.AppendField(c);
    // Nine more fields take the count to 12, so two-digit indices are written and read back as
    // well.
    for (int i = 0; i < 9; ++i) {
        ctx.AppendField(TextField(u"F" + txt::FromUtf8(std::to_string(i)), u"L:"));
    }
    DBFieldsContext back;
    ReadFieldDefinitions(back, WriteFieldDefinitions(ctx));
    ASSERT_EQ(back.FieldCount(), ctx.FieldCount());
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.Field(i), ctx.Field(i));
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST(FieldDefinitions, ReadTrimsTextsAndDefaultsTheEndText) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"A", u"  Name: ", u""));
    // SDEFA is set directly because TextField sets no default.
    ctx.SDEFA[0] = u" x ";
    const std::u16string text = WriteFieldDefinitions(ctx);
    DBFieldsContext back;
    ReadFieldDefinitions(back, text);
    // Reading trims the spaces around the label and the default, and puts the default end text in
    // place of an empty one.
    EXPECT_EQ(U8(back.SNAME[0]), "Name:");
    EXPECT_EQ(U8(back.SDEFA[0]), "x");
    EXPECT_EQ(U8(back.SEND[0]), "[ENDOFLINE]");
    AppState().germanUi = 1;
    ReadFieldDefinitions(back, text);
    // The default end text depends on the language at read time. germanUi is reset before the
    // check, so a failed expectation cannot leave the process-wide state German for later tests.
    AppState().germanUi = 0;
    EXPECT_EQ(U8(back.SEND[0]), "[ZEILENENDE]");
}

TEST(FieldDefinitions, CountsAndMissingElements) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"old", u"x"));
    ctx.values = {u"v"};
    // Without a count tag nothing is read, and the old fields and values are dropped.
    ReadFieldDefinitions(ctx, u"<TNAME0>A</TNAME0>");
    EXPECT_EQ(ctx.FieldCount(), 0U);
    EXPECT_TRUE(ctx.values.empty());
    ReadFieldDefinitions(ctx, u"not a tag text");
    EXPECT_EQ(ctx.FieldCount(), 0U);
    ReadFieldDefinitions(ctx, u"<ZARVINDO_NOF>-2</ZARVINDO_NOF>");
    EXPECT_EQ(ctx.FieldCount(), 0U);
    // A damaged count far beyond the elements is refused, not allocated.
    ReadFieldDefinitions(ctx, u"<ZARVINDO_NOF>99999999</ZARVINDO_NOF>");
    EXPECT_EQ(ctx.FieldCount(), 0U);
    // More counted than stored: empty fields with mode 1000 and the default end text.
    ReadFieldDefinitions(ctx,
                         u"<ZARVINDO_NOF> 2x</ZARVINDO_NOF><TNAME0>A</TNAME0>"
                         u"<SMODE0>3</SMODE0>");
    ASSERT_EQ(ctx.FieldCount(), 2U);
    EXPECT_EQ(ctx.SMODE[0], 1003);
    EXPECT_EQ(U8(ctx.TNAME[1]), "");
    EXPECT_EQ(ctx.SMODE[1], 1000);
    EXPECT_EQ(U8(ctx.SEND[1]), "[ENDOFLINE]");
    EXPECT_EQ(ctx.TPREC[1], 0U);
    // Every array has one entry per field.
    for (std::size_t n : {ctx.TNULL.size(), ctx.TPREC.size(), ctx.TSCAL.size(), ctx.TSQLT.size(),
                          ctx.TAUTO.size(), ctx.SMODE.size(), ctx.SNAME.size(), ctx.SEND.size(),
                          ctx.SDEFA.size(), ctx.SJUMP.size()}) {
        EXPECT_EQ(n, 2U);
    }
}

TEST(FieldDefinitions, MergeCarriesUserSettingsByName) {
    LogCapture log;
    DBFieldsContext stored;
    FieldDefinition name = TextField(u" Name ", u"Name:", u"");
    name.defaultValue = u"nobody";
    name.jumpText = u"Billing";
    name.mode = srcmode::kLabelTextUpper;
    FieldDefinition id = TextField(u"ID", u"Id:");
    id.autoIncrement = 1;
    FieldDefinition gone = TextField(u"Old", u"Old:");
    FieldDefinition body = TextField(u"Body", u"");
    body.mode = srcmode::kBody;
    stored.AppendField(name);
    stored.AppendField(id);
    stored.AppendField(gone);
    stored.AppendField(body);
    const std::u16string text = WriteFieldDefinitions(stored);

    DBFieldsContext fresh;
    FieldDefinition freshName = TextField(u"Name", u"", u"[ENDOFLINE]");
    freshName.nullable = 1;
    freshName.precision = 80;
    fresh.AppendField(freshName);
    fresh.AppendField(TextField(u"ID", u"", u"[ENDOFLINE]"));
    fresh.AppendField(TextField(u"Body", u"", u"[ENDOFLINE]"));
    fresh.AppendField(TextField(u"New", u"", u"[ENDOFLINE]"));
    fresh.AppendField(freshName);  // two columns of one name both take the settings
    // Nullability, precision and name come from the fresh column; mode, label, end text, default
    // and jump come from the stored field whose name, trimmed, matches. The stored " Name "
    // matches "Name", the stored ID is skipped for being auto-increment, and "Old" has no column
    // and is dropped.
    MergeFieldDefinitions(fresh, text);

    for (std::size_t i : {std::size_t{0}, std::size_t{4}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fresh.SMODE[i], srcmode::kLabelTextUpper);
        EXPECT_EQ(U8(fresh.SNAME[i]), "Name:");
        EXPECT_EQ(U8(fresh.SEND[i]), "");  // copied as stored, no default put in
        EXPECT_EQ(U8(fresh.SDEFA[i]), "nobody");
        EXPECT_EQ(U8(fresh.SJUMP[i]), "Billing");
        EXPECT_EQ(U8(fresh.TNAME[i]), "Name");
        EXPECT_EQ(fresh.TNULL[i], 1);
        EXPECT_EQ(fresh.TPREC[i], 80U);
    }
    EXPECT_EQ(U8(fresh.SNAME[1]), "");  // stored auto-increment field ignored
    EXPECT_EQ(fresh.SMODE[2], srcmode::kBody);
    EXPECT_EQ(U8(fresh.SEND[3]), "[ENDOFLINE]");  // new column keeps its fresh settings
    EXPECT_EQ(fresh.SMODE[3], srcmode::kLabelText);
}

TEST(FieldDefinitions, ClearEmptiesEverything) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"A", u"A:"));
    ctx.values = {u"v"};
    ctx.paramNumbers = {1};
    ctx.paramBuffers.emplace_back();
    ClearFieldDefinitions(ctx);
    // Clearing empties the per-field arrays and also the values and parameter data.
    EXPECT_EQ(ctx.FieldCount(), 0U);
    EXPECT_TRUE(ctx.SJUMP.empty());
    EXPECT_TRUE(ctx.values.empty());
    EXPECT_TRUE(ctx.paramNumbers.empty());
    EXPECT_TRUE(ctx.paramBuffers.empty());
}

}  // namespace
