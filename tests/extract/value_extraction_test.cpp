/*
 * Checks ExtractFieldValues, which fills ctx.values with one value per field of a DBFieldsContext
 * from a message text, and GuessFieldLabels, which sets empty labels from column names. A table of
 * cases pins single behaviours: labels only at line starts, English and German label and end
 * tokens, jump texts, the modes that join or re-case lines, and modes that take no text. A
 * randomized test holds the extraction against PlainSearch, a small reference search, while one
 * field's definition changes per round on a reused context. Further tests cover an empty text, the
 * processing-time format under a fixed clock, and the marked preview output.
 */
#include "extract/value_extraction.h"

#include <gtest/gtest.h>

#include <random>

#include "extract/end_tokens.h"
#include "extract/field_context.h"
#include "platform/text/clock.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/extract/extract_support.h"

namespace {

using extract_test::TextField;

using extract_test::U8;

// One table row: the fields are appended in order, and expected holds the value for the field at
// the same index.
struct Case {
    const char* name;
    std::vector<FieldDefinition> fields;
    std::u16string text;
    std::vector<std::u16string> expected;
};

// Copy of a definition with a jump text set, so that the label search starts past the jump text
// instead of at the start of the text.
FieldDefinition Jump(FieldDefinition f, std::u16string jump) {
    f.jumpText = std::move(jump);
    return f;
}

TEST(ValueExtraction, Table) {
    const std::u16string order =
        u"Order 17\nCustomer Name: Bob\nName: John Smith\nBilling\nName: Ann Lee\nCity: Rome";
    // This field has the label "Order", which is on the first line, yet its expected value is
    // empty: with auto-increment set, the label takes no text.
    FieldDefinition autoField = TextField(u"ID", u"Order");
    autoField.autoIncrement = 1;
    // Worked cases: "Name:" skips "Customer Name: Bob" because the label must follow a line break,
    // so the first match gives " John Smith"; the end text "[SPACE]Smith" becomes " Smith" and
    // leaves " John"; a jump to "Billing" moves the search past the first Name line to " Ann Lee";
    // modes 1003 and 1004 change only ASCII letters, so ö and Ö stay.
    const Case cases[] = {
        {"rest of the line after the label", {TextField(u"N", u"Name:")}, order, {u" John Smith"}},
        {"label only at a line start", {TextField(u"C", u"Customer Name:")}, order, {u" Bob"}},
        {"first line can match", {TextField(u"O", u"Order")}, order, {u" 17"}},
        {"label trimmed, blank by token",
         {TextField(u"N", u"  Name:[SPACE] ")},
         order,
         {u"John Smith"}},
        {"German blank token", {TextField(u"N", u"Name:[LEERZEICHEN]")}, order, {u"John Smith"}},
        {"German end of line",
         {TextField(u"N", u"Name:", u"[ZEILENENDE]")},
         order,
         {u" John Smith"}},
        {"line break tokens", {TextField(u"N", u"Name:", u"[LINEBREAK]")}, order, {u" John Smith"}},
        {"German line break",
         {TextField(u"N", u"Name:", u"[ZEILENUMBRUCH]")},
         order,
         {u" John Smith"}},
        {"end text inside the line", {TextField(u"N", u"Name:", u"Smith")}, order, {u" John "}},
        {"end text with blank token",
         {TextField(u"N", u"Name:", u"[SPACE]Smith")},
         order,
         {u" John"}},
        {"end text not found", {TextField(u"N", u"Name:", u"EUR")}, order, {u""}},
        {"empty end text", {TextField(u"N", u"Name:", u"")}, order, {u""}},
        {"label not found", {TextField(u"N", u"Phone:")}, order, {u""}},
        {"empty label", {TextField(u"N", u"  ")}, order, {u""}},
        {"jump text", {Jump(TextField(u"N", u"Name:"), u"Billing")}, order, {u" Ann Lee"}},
        {"jump text missing", {Jump(TextField(u"N", u"Name:"), u"Shipping")}, order, {u""}},
        {"jump text alone on its line hides the next line",
         {Jump(TextField(u"N", u"Name:"), u"X")},
         u"intro\nX\nName: a\nName: b",
         {u" b"}},
        {"jump text on the first line starts at 0",
         {Jump(TextField(u"N", u"Name:"), u"X")},
         u"X\nName: a\nName: b",
         {u" a"}},
        {"blank line ends a multi-line value",
         {TextField(u"A", u"Address:", u"[BLANKLINE]")},
         u"Address:\nMain St 1\nRome\n\nPhone: 1",
         {u"\nMain St 1\nRome"}},
        {"German blank line",
         {TextField(u"A", u"Address:", u"[LEERZEILE]")},
         u"Address:\nMain St 1\nRome\n\nPhone: 1",
         {u"\nMain St 1\nRome"}},
        {"mode 1002 joins lines",
         {TextField(u"A", u"Address:", u"[BLANKLINE]", srcmode::kLabelTextOneLine)},
         u"Address:\nMain St 1\nRome\n\nPhone: 1",
         {u" Main St 1 Rome"}},
        {"mode 1003 upper-cases ASCII only",
         {TextField(u"N", u"Name:", u"[ENDOFLINE]", srcmode::kLabelTextUpper)},
         u"Name: j\u00f6rg m\u00fcller",
         {u" J\u00f6RG M\u00fcLLER"}},
        {"mode 1004 lower-cases ASCII only",
         {TextField(u"N", u"Name:", u"[ENDOFLINE]", srcmode::kLabelTextLower)},
         u"Name: J\u00d6RG",
         {u" j\u00d6rg"}},
        {"same label twice gives the same value",
         {TextField(u"A", u"Name:"), TextField(u"B", u"Name:")},
         order,
         {u" John Smith", u" John Smith"}},
        {"auto-increment and other modes take no text",
         {autoField, TextField(u"M", u"Order", u"[ENDOFLINE]", srcmode::kMimeText)},
         order,
         {u"", u""}},
        {"label text is case-sensitive", {TextField(u"N", u"name:")}, order, {u""}},
    };
    // Each case gets a fresh context, so no value or definition of an earlier case carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DBFieldsContext ctx;
        for (const auto& f : c.fields) {
            ctx.AppendField(f);
        }
        // Every text in the table is non-empty, so the extraction must report success.
        ASSERT_TRUE(ExtractFieldValues(ctx, c.text));
        // One value per appended field, also for fields whose mode takes no text.
        ASSERT_EQ(ctx.values.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(U8(ctx.values[i]), U8(c.expected[i])) << "field " << i;
        }
        // paramNumbers gets one entry per field, and it is zero in every one of these cases.
        EXPECT_EQ(ctx.paramNumbers, std::vector<std::uint32_t>(c.expected.size(), 0));
    }
}

// A field's value as the plain search gives it: "\n" + label from the start (or after the
// jump text), up to the end text.
std::u16string PlainSearch(const FieldDefinition& f, std::u16string_view text) {
    constexpr auto npos = std::u16string::npos;
    // Wrapping the text in line breaks lets a label on the first line be found by the same "\n" +
    // label search, and ends the last line with a break too.
    const std::u16string t = u"\n" + std::u16string(text) + u"\n";
    // Trimming comes before the tokens are replaced, so blanks written as [SPACE] survive while
    // plain outer blanks do not: "  Name:[SPACE] " becomes "Name: ".
    const std::u16string label = ApplyLabelTokens(txt::Trim(f.label));
    const std::u16string jump = ApplyLabelTokens(txt::Trim(f.jumpText));
    std::size_t start = 0;
    std::size_t j = npos;
    if (!jump.empty()) {
        j = t.find(u"\n" + jump);
        // The search resumes three units past the line break before the jump text, whatever the
        // jump's length. With "intro\nX\nName: a\nName: b" the wrapped text has that break at 6,
        // the search starts at 9, just past the break that opens "Name: a", so only "Name: b" can
        // match and " b" results. A jump found at index 0 starts the search at 0.
        start = j != npos && j > 0 ? j + 3 : 0;
    }
    std::size_t p = start <= t.size() ? t.find(u"\n" + label, start) : npos;
    // A jump text that is not found, an empty label after trimming, or a label that is not found
    // each give an empty value, never a search from the start.
    if ((!jump.empty() && j == npos) || label.empty() || p == npos) {
        return {};
    }
    // p points at the line break before the label, hence the extra 1; the value begins right after
    // the label.
    const std::size_t b = p + 1 + label.size();
    // If the end text maps to an empty string, find returns b itself and the value is empty, as in
    // the table's "empty end text" case.
    const std::size_t e = t.find(ApplyEndTokens(f.endText), b);
    // A label without the end text after it gives no value at all, not the rest of the text.
    return e == npos ? std::u16string() : t.substr(b, e - b);
}

// Random texts of short lines over few units, random labels, jump and end texts; the
// definitions change between messages, as the sample preview changes them.
TEST(ValueExtraction, SameAsThePlainSearch) {
    // A fixed seed draws the same 30000 texts on every run, so a failure repeats.
    std::mt19937 random(3);
    // Line breaks, colons and blanks among the units give texts with labels at and off line
    // starts, and empty lines.
    const std::u16string_view units[] = {u"a",  u"b",  u":",      u" ",  u"\n",
                                         u"ab", u"a:", u"Item 1", u"0:", u"aaaa"};
    // Labels include near misses that are prefixes of one another ("Item 1:" and "Item 10:", eight
    // a's with and without b), an empty one, and ones with tokens.
    const std::u16string_view labels[] = {u"a",
                                          u"ab",
                                          u"a:",
                                          u"b:",
                                          u"ab:",
                                          u" a",
                                          u"",
                                          u":",
                                          u"b",
                                          u"a[SPACE]",
                                          u"[LINEBREAK]a",
                                          u"Item 1:",
                                          u"Item 10:",
                                          u"aaaaaaaa",
                                          u"aaaaaaaab",
                                          u"Item 1[SPACE]0:"};
    const std::u16string_view ends[] = {u"[ENDOFLINE]", u"b", u":", u"[BLANKLINE]", u""};
    DBFieldsContext ctx;
    // Six fields on one context that is reused across rounds: each round rewrites one field's
    // label, end and jump text and then checks every field, so results must follow the current
    // definitions, not those of earlier rounds.
    for (int i = 0; i < 6; ++i) {
        ctx.AppendField(TextField(u"f", u"a"));
    }
    for (int round = 0; round < 30000; ++round) {
        std::u16string text;
        // Between 0 and 59 units; an empty text makes the extraction return false, and that round
        // is skipped.
        for (std::size_t k = random() % 60; k > 0; --k) {
            text += units[random() % std::size(units)];
        }
        const std::size_t i = random() % ctx.FieldCount();
        ctx.SNAME[i] = labels[random() % std::size(labels)];
        ctx.SEND[i] = ends[random() % std::size(ends)];
        // One round in four gives the field a jump text drawn from the labels; otherwise the jump
        // is cleared.
        ctx.SJUMP[i] = random() % 4 == 0 ? labels[random() % std::size(labels)] : u"";
        if (!ExtractFieldValues(ctx, text)) {
            continue;
        }
        for (std::size_t f = 0; f < ctx.FieldCount(); ++f) {
            ASSERT_EQ(U8(ctx.values[f]), U8(PlainSearch(ctx.Field(f), text)))
                << "text \"" << U8(text) << "\" label \"" << U8(ctx.SNAME[f]) << "\"";
        }
    }
}

// values and paramNumbers start with the wrong sizes and contents; the failed extraction still
// resets both to one empty value and one zero per field.
TEST(ValueExtraction, EmptyTextFailsWithEmptyValues) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"A", u"A:"));
    ctx.AppendField(TextField(u"B", u"B:"));
    ctx.values = {u"old"};
    ctx.paramNumbers = {7, 8, 9};
    std::u16string out = u"unchanged";
    EXPECT_FALSE(ExtractFieldValues(ctx, u"", &out));
    EXPECT_EQ(ctx.values, (std::vector<std::u16string>{u"", u""}));
    EXPECT_EQ(ctx.paramNumbers, (std::vector<std::uint32_t>{0, 0}));
}

TEST(ValueExtraction, ProcessingTimeIsMonthFirstWithLeadingZeros) {
    txt::LocalTime lt;
    lt.year = 2024;
    lt.month = 3;
    lt.day = 7;
    lt.hour = 9;
    lt.minute = 5;
    lt.second = 4;
    const txt::Time t = txt::FromLocal(lt);
    // A fixed clock makes the expected value known in advance.
    txt::SetClockForTest([t] { return t; });
    DBFieldsContext ctx;
    FieldDefinition f = TextField(u"When", u"");
    f.mode = srcmode::kProcessingTime;
    f.autoIncrement = 1;  // taken whatever the column is
    ctx.AppendField(f);
    EXPECT_TRUE(ExtractFieldValues(ctx, u"x"));
    // Restoring the clock right after the extraction leaves later tests on the real time.
    txt::SetClockForTest({});
    // Two digits for every part and the month before the day: 7 March 2024, 09:05:04 gives
    // "03/07/2024 09:05:04".
    EXPECT_EQ(U8(ctx.values[0]), "03/07/2024 09:05:04");
}

// Markers the preview output puts around each found label and each found value.
const std::u16string kLS(kLabelStartMarker);
const std::u16string kLE(kLabelEndMarker);
const std::u16string kVS(kValueStartMarker);
const std::u16string kVE(kValueEndMarker);

TEST(ValueExtraction, PreviewMarksLabelsAndValues) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"N", u"Name:"));
    ctx.AppendField(TextField(u"T", u"Total:", u"EUR"));  // end text missing: label only
    ctx.AppendField(TextField(u"N2", u"Name:"));          // already marked: no value
    std::u16string out;
    // The Total label is marked although its field gets no value, the second Name field adds no
    // markers, and the text's final line break does not appear in the output.
    ASSERT_TRUE(ExtractFieldValues(ctx, u"Name: Bob\nTotal: 5 USD\n", &out));
    EXPECT_EQ(U8(out), U8(kLS + u"Name:" + kLE + kVS + u" Bob" + kVE + u"\n" + kLS + u"Total:" +
                          kLE + u" 5 USD"));
    EXPECT_EQ(U8(ctx.values[0]), " Bob");
    EXPECT_EQ(U8(ctx.values[1]), "");
    EXPECT_EQ(U8(ctx.values[2]), "");
}

TEST(ValueExtraction, PreviewFindsJumpTextMarkedAsLabel) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"B", u"Billing"));
    ctx.AppendField(Jump(TextField(u"N", u"Name:"), u"Billing"));
    std::u16string out;
    // The preview marks "Billing" as field B's label, and field N's jump must still find it in the
    // marked text, giving " b" as without markers.
    ASSERT_TRUE(ExtractFieldValues(ctx, u"Name: a\nBilling x\nName: b", &out));
    EXPECT_EQ(U8(ctx.values[0]), " x");
    EXPECT_EQ(U8(ctx.values[1]), " b");
    // Without the preview each field searches the unmarked text: the same values.
    ASSERT_TRUE(ExtractFieldValues(ctx, u"Name: a\nBilling x\nName: b"));
    EXPECT_EQ(U8(ctx.values[1]), " b");
}

struct GuessCase {
    const char* name;
    std::u16string column;
    std::u16string text;
    std::u16string label;
};

TEST(GuessFieldLabels, Candidates) {
    // "Subject=" wins over "Subject =" although it is on a later line; upper-case, lower-case and
    // capitalised forms of the column name are tried; outer blanks and a trailing colon of the
    // column name are dropped first, so " Total: " leads to "Total:", while ":" leaves nothing to
    // guess.
    const GuessCase cases[] = {
        {"blank before equals", u"Subject", u"Subject = x", u"Subject ="},
        {"equals tried first", u"Subject", u"Subject = x\nSubject=y", u"Subject="},
        {"upper case", u"e-mail", u"E-MAIL: a@b", u"E-MAIL:"},
        {"lower case", u"CITY", u"city : Rome", u"city :"},
        {"capitalised", u"cITY", u"City: Rome", u"City:"},
        {"trailing colon dropped", u" Total: ", u"Total: 5", u"Total:"},
        {"not at a line start", u"Name", u"Full Name: x", u""},
        {"only a colon", u":", u": x", u""},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.name);
        DBFieldsContext ctx;
        // An empty label leaves the field open to a guess.
        ctx.AppendField(TextField(c.column, u""));
        // The return value says whether a label was set.
        EXPECT_EQ(GuessFieldLabels(ctx, c.text), !c.label.empty());
        EXPECT_EQ(U8(ctx.SNAME[0]), U8(c.label));
    }
}

TEST(GuessFieldLabels, OnlyWhenNoTextFieldHasALabel) {
    DBFieldsContext ctx;
    ctx.AppendField(TextField(u"Name", u""));
    ctx.AppendField(TextField(u"City", u"", u"[ENDOFLINE]", srcmode::kLabelTextUpper));
    // No field has a label yet, so guessing runs: the plain field gets "Name:".
    EXPECT_TRUE(GuessFieldLabels(ctx, u"Name: a\nCity: b"));
    EXPECT_EQ(U8(ctx.SNAME[0]), "Name:");
    EXPECT_EQ(U8(ctx.SNAME[1]), "");  // mode 1003 never gets a guess

    DBFieldsContext set;
    set.AppendField(TextField(u"Name", u""));
    set.AppendField(TextField(u"City", u"Town:", u"[ENDOFLINE]", srcmode::kLabelTextLower));
    // A single label on a text field, here City's "Town:" in mode 1004, stops every guess, so Name
    // stays empty.
    EXPECT_FALSE(GuessFieldLabels(set, u"Name: a\nCity: b"));
    EXPECT_EQ(U8(set.SNAME[0]), "");
    EXPECT_FALSE(GuessFieldLabels(set, u""));
}

}  // namespace
