// The field editor's grid: mode texts and codes both ways, how edited rows reach the
// field definitions, and definitions that follow the target table before the editor opens.
#include "ui/dialogs/field_editor/field_grid.h"

#include <gtest/gtest.h>

#include "core/config/connection_store.h"
#include "core/texts/ui_text.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "platform/odbc/connection.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "tests/ui/editor_fixture.h"

namespace editortest {
namespace {

// UTF-8 copies let gtest print readable values when a comparison fails.
std::string U8(const std::u16string& s) {
    return txt::ToUtf8(s);
}

// Every test field ends at [ENDOFLINE] and has type code 12 with precision 100. It has mode 1000
// and no label unless given. A nonzero autoIncrement marks an auto-increment column.
FieldDefinition Field(std::u16string name, std::int32_t mode = 1000, std::u16string label = u"",
                      std::int32_t autoIncrement = 0) {
    FieldDefinition f;
    f.name = std::move(name);
    f.mode = mode;
    f.label = std::move(label);
    f.endText = u"[ENDOFLINE]";
    f.sqlType = 12;
    f.precision = 100;
    f.autoIncrement = autoIncrement;
    return f;
}

class FieldGrid : public ::testing::Test {
  protected:
    // Mode and end texts come from the English text table, loaded once for the whole suite.
    static void SetUpTestSuite() { LoadTexts(); }
    CAppState state_;
};

TEST_F(FieldGrid, ModeListMapsEachTextToItsCodeAndBack) {
    const auto list = SourceModeChoices();
    // There are eight fixed modes, then five kinds for each of 30 attachment slots: 8 + 150 = 158
    // choices.
    ASSERT_EQ(list.size(), 8u + 30u * 5u);
    // The order is not numeric: 1001 comes fifth and 2000 last among the fixed modes.
    const std::int32_t firstEight[] = {1000, 1002, 1003, 1004, 1001, 1006, 1005, 2000};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].mode, firstEight[i]) << i;
    }
    // Slot n of each kind is its base plus n, with bases 3000, 3100, 4000, 5000 and 6000. Slot 1
    // gives 3001 to 6001, and slot 30 of the last kind gives 6030.
    const std::int32_t slotOne[] = {3001, 3101, 4001, 5001, 6001};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[8 + i].mode, slotOne[i]) << i;
    }
    EXPECT_EQ(list.back().mode, 6030);
    // Each text maps to its code and back, so no two choices share a text.
    for (const auto& choice : list) {
        SCOPED_TRACE(U8(choice.text));
        EXPECT_EQ(SourceModeText(choice.mode), choice.text);
        EXPECT_EQ(SourceModeFromText(choice.text), choice.mode);
    }
    // list[9] is the second kind of slot 1, mode 3101.
    EXPECT_EQ(U8(list[8 + 1].text), "Attachment 1: path of the saved file");
    EXPECT_EQ(U8(list.back().text), "Attachment 30: content (bytes)");
}

TEST_F(FieldGrid, ModesOutsideTheListShowNothingOrTheirSlotNumber) {
    // Codes 999 and 1007 lie outside the fixed modes, slot 0 (3000, 3100) does not exist and 7001
    // has no kind, so all show nothing. 3045 still shows its slot number, but "Attachment 31" is
    // not read back: past slot 30 the mapping goes one way only.
    struct Case {
        std::int32_t mode;
        const char* text;
    } cases[] = {
        {999, ""},  {1007, ""},
        {3000, ""}, {3045, "Attachment 45: file name"},  // stored beyond the 30 slots
        {3100, ""}, {7001, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(U8(SourceModeText(c.mode)), c.text) << c.mode;
    }
    EXPECT_FALSE(SourceModeFromText(u"Attachment 31: file name"));
    EXPECT_FALSE(SourceModeFromText(u"text after the label"));  // case counts
    EXPECT_FALSE(SourceModeFromText(u""));
}

TEST_F(FieldGrid, EndTextListFollowsTheUiLanguage) {
    auto list = EndTextChoices(state_);
    // There are eleven end texts. The bracketed markers at 0 and 3 follow the UI language, while
    // the quote at 5 stays the same.
    ASSERT_EQ(list.size(), 11u);
    EXPECT_EQ(list[0], u"[ENDOFLINE]");
    EXPECT_EQ(list[3], u"[SPACE]");
    EXPECT_EQ(list[5], u"\"");
    EXPECT_EQ(list[10], UiText(403));
    // Setting germanUi on the state is enough; the list is built again from it.
    state_.germanUi = 1;
    list = EndTextChoices(state_);
    EXPECT_EQ(list[0], u"[ZEILENENDE]");
    EXPECT_EQ(list[3], u"[LEERZEICHEN]");
}

TEST_F(FieldGrid, AppliedRowsAreTrimmedAndModesWithoutLabelStoreNone) {
    struct Case {
        const char* name;
        std::u16string modeText;
        std::u16string label;
        std::u16string endText;
        std::int32_t mode;           // expected SMODE (the field starts with 1002)
        std::u16string storedLabel;  // expected SNAME
        std::u16string storedEnd;
    } cases[] = {
        {"text", UiText(351), u"  Order:  ", u"[ENDOFLINE]", 1000, u"Order:", u"[ENDOFLINE]"},
        {"single blank end", UiText(354), u"Order:", u" ", 1003, u"Order:", u""},
        {"end trimmed", UiText(355), u"\tOrder:", u"  ;  ", 1004, u"Order:", u";"},
        {"time", UiText(352), u"Order:", u"x", 1001, u"", u"x"},
        {"body", UiText(370), u"Order:", u"x", 1006, u"", u"x"},
        {"mime text", UiText(356), u"Order:", u"x", 1005, u"", u"x"},
        {"mime bytes", UiText(357), u"Order:", u"x", 2000, u"", u"x"},
        {"attachment", u"Attachment 3: path of the saved file", u"Order:", u"x", 3103, u"", u"x"},
        {"last slot", u"Attachment 30: content (bytes)", u"Order:", u"x", 6030, u"", u"x"},
        {"unknown text", u"Something else", u"Order:", u"x", 1002, u"Order:", u"x"},
    };
    // Each case starts from a field with mode 1002, shown as UiText(353), and applies one edited
    // row. Modes 1000, 1003 and 1004 keep the trimmed label, while time, body, MIME and attachment
    // modes store none. A single blank end is stored empty, and "  ;  " becomes ";". Text not in
    // the mode list leaves the mode at 1002.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DBFieldsContext ctx;
        ctx.AppendField(Field(u"order_no", 1002, u"old"));
        auto grid = BuildFieldGrid(ctx, state_);
        ASSERT_EQ(grid.size(), 1u);
        EXPECT_EQ(grid[0].mode, UiText(353));
        grid[0].mode = c.modeText;
        grid[0].label = c.label;
        grid[0].endText = c.endText;
        // Default and jump texts are trimmed in every case.
        grid[0].defaultValue = u"  n/a ";
        grid[0].jumpText = u" Items ";
        ApplyGridToFields(grid, ctx);
        EXPECT_EQ(ctx.SMODE[0], c.mode);
        EXPECT_EQ(U8(ctx.SNAME[0]), U8(c.storedLabel));
        EXPECT_EQ(U8(ctx.SEND[0]), U8(c.storedEnd));
        EXPECT_EQ(ctx.SDEFA[0], u"n/a");
        EXPECT_EQ(ctx.SJUMP[0], u"Items");
        // The grid shows the trimmed label, also where none is stored.
        EXPECT_EQ(grid[0].label, u"Order:");
    }
}

TEST_F(FieldGrid, AutoIncrementColumnShowsItsTypeAndIsWrittenBackUnchanged) {
    DBFieldsContext ctx;
    ctx.AppendField(Field(u"id", 1000, u"", 1));
    ctx.TSQLT[0] = 4;
    ctx.TNULL[0] = 0;
    ctx.AppendField(Field(u"customer", 1000, u"Customer:"));
    // This text, written before the grid is built, is the reference for the round trip.
    const std::u16string before = WriteFieldDefinitions(ctx);
    auto grid = BuildFieldGrid(ctx, state_);
    ASSERT_EQ(grid.size(), 2u);
    // The key column has type code 4 and is not nullable, so the grid fills its type and
    // nullability texts.
    EXPECT_TRUE(grid[0].autoIncrement);
    EXPECT_FALSE(grid[1].autoIncrement);
    EXPECT_FALSE(grid[0].type.empty());
    EXPECT_FALSE(grid[0].nullable.empty());
    ApplyGridToFields(grid, ctx);
    EXPECT_EQ(U8(WriteFieldDefinitions(ctx)), U8(before));
}

// 200 columns read, edited in the grid, written and read again.
TEST_F(FieldGrid, TwoHundredColumnsSurviveTheRoundTrip) {
    const auto modes = SourceModeChoices();
    DBFieldsContext ctx;
    for (int i = 0; i < 200; ++i) {
        // Columns 0, 50, 100 and 150 are auto-increment. The grid loop skips them, and they must
        // come back field for field.
        ctx.AppendField(Field(txt::Format(u"col %d", i), 1000, u"", i % 50 == 0 ? 1 : 0));
    }
    DBFieldsContext read;
    ReadFieldDefinitions(read, WriteFieldDefinitions(ctx), state_);
    auto grid = BuildFieldGrid(read, state_);
    ASSERT_EQ(grid.size(), 200u);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (grid[i].autoIncrement) {
            continue;
        }
        // Modes cycle through all 158 choices, so column 158 gets the first choice again.
        grid[i].mode = modes[i % modes.size()].text;
        // Blanks on both sides test trimming: " Label 7: " should be stored as "Label 7:".
        grid[i].label = txt::Format(u" Label %d: ", static_cast<int>(i));
        grid[i].endText = i % 2 ? u"[BLANKLINE]" : u";";
        grid[i].defaultValue = txt::Format(u"d%d", static_cast<int>(i));
        grid[i].jumpText = i % 3 ? u"" : u"Items";
    }
    ApplyGridToFields(grid, read);
    DBFieldsContext again;
    ReadFieldDefinitions(again, WriteFieldDefinitions(read), state_);
    ASSERT_EQ(again.FieldCount(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(U8(again.TNAME[i]), U8(txt::Format(u"col %d", static_cast<int>(i))));
        if (i % 50 == 0) {
            EXPECT_EQ(again.Field(i), ctx.Field(i));
            continue;
        }
        const std::int32_t mode = modes[i % modes.size()].mode;
        EXPECT_EQ(again.SMODE[i], mode);
        // Only these four modes keep a label, as in the per-row cases above.
        const bool labelled = mode == 1000 || mode == 1002 || mode == 1003 || mode == 1004;
        EXPECT_EQ(U8(again.SNAME[i]),
                  labelled ? U8(txt::Format(u"Label %d:", static_cast<int>(i))) : "");
        EXPECT_EQ(again.SEND[i], i % 2 ? u"[BLANKLINE]" : u";");
        EXPECT_EQ(U8(again.SDEFA[i]), U8(txt::Format(u"d%d", static_cast<int>(i))));
        EXPECT_EQ(again.SJUMP[i], i % 3 ? u"" : u"Items");
    }
}

// Uses the full EditorTest setup, so the connection has a real SQLite target to sync against.
class FieldListRefresh : public EditorTest {};

// The editor opens on the list the target table has now: a vanished column is gone, a new
// one is there with the defaults, and the others keep their settings.
TEST_F(FieldListRefresh, EditorShowsTheTargetsColumnsWithSettingsKept) {
    const std::u16string target = OrdersTarget();
    // The connection is made with account id -1.
    const int id = AddOrdersConnection(-1, target);
    DBFieldsContext stored;
    ReadFieldDefinitions(stored, GetConnectionFields(state_, id), state_);
    // legacy exists only in the stored definitions, not in the table.
    stored.AppendField(Field(u"legacy", 1000, u"Old column:"));
    ASSERT_EQ(SetConnectionFields(state_, id, WriteFieldDefinitions(stored)), 1);
    {
        odbc::Connection db;
        db.Connect(target);
        // note is added to the table only, so the stored list and the table now differ by one
        // column each way.
        db.Execute(u"ALTER TABLE orders ADD COLUMN note VARCHAR(50)");
    }
    ASSERT_TRUE(SyncFieldList(state_, id));

    DBFieldsContext ctx;
    ReadFieldDefinitions(ctx, GetConnectionFields(state_, id), state_);
    const auto grid = BuildFieldGrid(ctx, state_);
    std::vector<std::string> columns;
    for (const auto& g : grid) {
        columns.push_back(U8(g.column));
    }
    // legacy is gone, and note is appended after processed_at.
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "order_no", "customer", "email", "product",
                                                 "quantity", "total", "processed_at", "note"}));
    EXPECT_TRUE(grid[0].autoIncrement);
    EXPECT_EQ(grid[1].label, u"Order number:");
    // processed_at keeps its mode UiText(352), which maps to 1001. The new note gets mode
    // UiText(351), no label and the [ENDOFLINE] end.
    EXPECT_EQ(grid[7].mode, UiText(352));
    EXPECT_EQ(grid[8].mode, UiText(351));
    EXPECT_EQ(grid[8].label, u"");
    EXPECT_EQ(grid[8].endText, u"[ENDOFLINE]");
}

}  // namespace
}  // namespace editortest
