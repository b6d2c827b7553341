/*
 * Tests the message-history functions against a history table in the configuration store that
 * ConfigStoreTest provides. Store writes a row through the recordset and reads back its ID;
 * Records reads the count of one row. The tests cover when a message counts as processed (by
 * Message-ID alone or together with the MUID, through rows in the earlier Message-ID form, never
 * through rows with zero records) and which row a count goes to. They also cover resetting and
 * clearing the history and the values returned when the store cannot be read.
 */
#include "core/config/message_history.h"

#include "core/config/eml_recordset.h"
#include "core/texts/ui_text.h"
#include "tests/core/config_store_fixture.h"

namespace {

// All times fall in May 2024. Only the day and the time of day vary between rows.
txt::Time At(int day, int hour, int minute = 0, int second = 0) {
    return txt::FromLocal({2024, 5, day, hour, minute, second, 0});
}

class MessageHistory : public ConfigStoreTest {
  protected:
    // A history row as a run stores it.
    int Store(int connectionId, const std::u16string& muid, const std::u16string& msgId,
              std::int32_t records, txt::Time received, const std::u16string& file = u"") {
        CZARVINDO_EML rs(state.configDatabase);
        rs.Open();
        rs.AddNew();
        rs.m_CONID = connectionId;
        rs.m_ACCID = 1;
        rs.m_RECORDS = records;
        rs.m_RECEIVED = received;
        rs.m_FROM = u"from";
        rs.m_MUID = muid;
        rs.m_MSGID = msgId;
        rs.m_FILE = file;
        rs.Update();
        // Re-querying in descending ID order makes the current row the one with the highest ID,
        // which is the row just added, and that gives the returned ID.
        rs.sort = u"[ID] DESC";
        rs.Requery();
        return rs.m_ID;
    }

    // Reads the count column of one row through the fixture's Count query helper.
    std::int32_t Records(int id) {
        return static_cast<std::int32_t>(Count(u"SELECT RECORDS FROM ZARVINDO_EML WHERE ID = " +
                                               txt::FromUtf8(std::to_string(id))));
    }
};

TEST(MessageIdentity, LongMessageIdsWithAtMatchAlone) {
    const struct {
        std::u16string form;
        bool alone;
    } cases[] = {
        {u"<abc@de.fgh>", false},  // 10 identity characters
        {u"<abc@de.fghi>", true},  // 11
        {u"<abcdefghijklmnop>", false},
        {u"", false},
        // Judged by the characters the earlier form keeps.
        {u"<abc-@de.fgh>", false},
        {u"<abc-@de.fghi>", true},
        {u"<abc%25%u00E4@de.fgh>", false},
        // An earlier form is shared by other IDs: never alone.
        {u"abc@de.fghi", false},
        {u"inv711@shop.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.form));
        EXPECT_EQ(MatchesOnMessageIdAlone(c.form), c.alone);
    }
}

TEST_F(MessageHistory, DuplicateCheck) {
    Store(1, u"U1", u"<long.id@example.com>", 1, At(1, 10));
    Store(1, u"U2", u"<a@b.cdefgh>", 2, At(1, 11));  // 10 characters: MUID must match too
    Store(1, u"U3", u"<failed@example.com>", 0, At(1, 12));
    const struct {
        const char* name;
        int connection;
        std::u16string muid;
        std::u16string msgId;
        // Only the value 1 means the connection keeps no history: then nothing counts as
        // processed. The case with 2 shows any other value behaves like 0.
        std::int32_t noHistory;
        bool processed;
    } cases[] = {
        {"long Message-ID alone", 1, u"OTHER", u"<long.id@example.com>", 0, true},
        {"other connection", 2, u"U1", u"<long.id@example.com>", 0, false},
        {"connection without history", 1, u"U1", u"<long.id@example.com>", 1, false},
        {"no-history flag other than 1", 1, u"U1", u"<long.id@example.com>", 2, true},
        {"short Message-ID with its MUID", 1, u"U2", u"<a@b.cdefgh>", 0, true},
        {"short Message-ID with another MUID", 1, u"U9", u"<a@b.cdefgh>", 0, false},
        {"row that wrote no target row", 1, u"U3", u"<failed@example.com>", 0, false},
        {"unknown message", 1, u"U4", u"<new@example.com>", 0, false},
        {"quotes are values, not SQL", 1, u"x' OR '1'='1", u"x' OR '1'='1", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case only comes out false if the quotes are passed as values; text pasted into
        // the SQL would match every row.
        EXPECT_EQ(IsMessageProcessed(state, c.connection, c.muid, c.msgId, c.noHistory),
                  std::optional<bool>(c.processed));
    }
}

// Rows written before the kept form of Message-IDs (letters, digits, "@" and "." only)
// stand only for the message they were written for, the one with their MUID: every ID
// that differs only in the dropped characters has the same earlier form. Rows in the kept
// form never match the earlier form of another ID.
TEST_F(MessageHistory, RowsOfTheEarlierFormStandOnlyForTheirMessage) {
    Store(1, u"7", u"inv711@shop.example", 1, At(1, 10));    // earlier form of <inv-7-11@...>
    Store(1, u"8", u"<inv111@shop.example>", 1, At(1, 11));  // kept form
    Store(1, u"U3", u"ab@x.yz", 1, At(1, 12));               // earlier form, short
    Store(1, u"9", u"order5@shop.example", 0, At(1, 13));    // earlier form, not written
    // earlier is the earlier form of the Message-ID. With nullopt, rows in the earlier form are
    // not consulted at all, so the row of MUID 7 is not found.
    const struct {
        const char* name;
        int connection;
        std::u16string muid;
        std::u16string msgId;
        std::optional<std::u16string> earlier;
        bool processed;
    } cases[] = {
        {"earlier row of the message", 1, u"7", u"<inv-7-11@shop.example>", u"inv711@shop.example",
         true},
        {"another message with the same earlier form", 1, u"12", u"<inv-71-1@shop.example>",
         u"inv711@shop.example", false},
        {"the message under another UID (renumbered)", 1, u"31", u"<inv-7-11@shop.example>",
         u"inv711@shop.example", false},
        {"earlier row of another connection", 2, u"7", u"<inv-7-11@shop.example>",
         u"inv711@shop.example", false},
        {"earlier form not asked for", 1, u"7", u"<inv-7-11@shop.example>", std::nullopt, false},
        {"kept row found by its kept form alone", 1, u"99", u"<inv111@shop.example>",
         u"inv111@shop.example", true},
        {"short earlier row with its MUID", 1, u"U3", u"<a-b@x.yz>", u"ab@x.yz", true},
        {"short earlier row with another MUID", 1, u"U4", u"<a-b@x.yz>", u"ab@x.yz", false},
        {"earlier row that wrote no target row", 1, u"9", u"<order-5@shop.example>",
         u"order5@shop.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows in the earlier form need the connection and the MUID to match as well. The
        // kept-form row of MUID 8 is found with another MUID, through its Message-ID alone.
        EXPECT_EQ(IsMessageProcessed(state, c.connection, c.muid, c.msgId, 0, c.earlier),
                  std::optional<bool>(c.processed));
    }
    // The kept row of <inv111@shop.example> does not meet the kept form of another ID.
    EXPECT_EQ(
        IsMessageProcessed(state, 1, u"8", u"<inv-1-11@shop.example>", 0, u"inv111@shop.example"),
        std::optional<bool>(false));
}

// A count in the earlier form goes to the newest row of its own message, not to a newer
// row of another message with the same earlier form.
TEST_F(MessageHistory, CountsInTheEarlierFormGoToTheirOwnRow) {
    const int own = Store(1, u"7", u"inv711@shop.example", 0, At(1, 10));
    const int other = Store(1, u"12", u"inv711@shop.example", 0, At(2, 10));
    // Both rows hold the same earlier form, but MUID 7 selects its own older row and leaves the
    // newer row of MUID 12 alone.
    EXPECT_TRUE(AddMessageRecords(state, 1, u"7", u"inv711@shop.example"));
    // This row was already counted by the call above, so there is nothing left to count and no
    // second increment happens.
    EXPECT_EQ(AddKeptMessageRecords(state, 1, u"7", u"inv711@shop.example"),
              KeptCount::NothingToCount)
        << "counted already";
    EXPECT_EQ(Records(own), 1);
    EXPECT_EQ(Records(other), 0);
    EXPECT_EQ(AddKeptMessageRecords(state, 1, u"12", u"inv711@shop.example"), KeptCount::Counted);
    EXPECT_EQ(Records(other), 1);
    // No row holds MUID 31, so nothing is counted, and the sum check below shows the two counts
    // from MUIDs 7 and 12 unchanged.
    EXPECT_FALSE(AddMessageRecords(state, 1, u"31", u"inv711@shop.example"))
        << "no row of this message";
    EXPECT_EQ(Count(u"SELECT SUM(RECORDS) FROM ZARVINDO_EML"), 2);
}

TEST_F(MessageHistory, CountingIncrementsOnlyTheNewestMatchingRow) {
    const int older = Store(1, u"U1", u"m@example.com.x", 0, At(1, 10));
    const int newer = Store(1, u"U1", u"m@example.com.x", 0, At(2, 10));
    // This row has the same received time as newer, and the expectations below show it is the one
    // counted, because it was stored last.
    const int sameSecond = Store(1, u"U1", u"m@example.com.x", 0, At(2, 10));
    // All three rows have zero records, so the message is not processed yet. After one count it
    // is.
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U1", u"m@example.com.x", 0),
              std::optional<bool>(false));
    EXPECT_TRUE(AddMessageRecords(state, 1, u"U1", u"m@example.com.x"));
    EXPECT_EQ(Records(older), 0);
    EXPECT_EQ(Records(newer), 0);
    EXPECT_EQ(Records(sameSecond), 1);
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U1", u"m@example.com.x", 0),
              std::optional<bool>(true));
    EXPECT_TRUE(AddMessageRecords(state, 1, u"U1", u"m@example.com.x"));
    EXPECT_EQ(Records(sameSecond), 2);
    // An unknown Message-ID finds no row, so the call returns false and the total stays at 2.
    EXPECT_FALSE(AddMessageRecords(state, 1, u"U1", u"unknown@example.com")) << "no row to count";
    EXPECT_EQ(Count(u"SELECT SUM(RECORDS) FROM ZARVINDO_EML"), 2);
}

TEST_F(MessageHistory, UnreadableHistoryCannotTell) {
    Store(1, u"U1", u"long.id@example.com", 1, At(1, 10));
    // Renaming the table makes the history unreadable without closing the store, and renaming it
    // back at the end shows the row was kept.
    state.configDatabase.connection().Execute(u"ALTER TABLE ZARVINDO_EML RENAME TO HISTORY_AWAY");
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U1", u"long.id@example.com", 0), std::nullopt);
    // With no-history set to 1 the answer is false without reading the table, so the missing table
    // is not noticed.
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U1", u"long.id@example.com", 1),
              std::optional<bool>(false))
        << "no history: nothing to read";
    EXPECT_FALSE(AddMessageRecords(state, 1, u"U1", u"long.id@example.com"));
    state.configDatabase.connection().Execute(u"ALTER TABLE HISTORY_AWAY RENAME TO ZARVINDO_EML");
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U1", u"long.id@example.com", 0),
              std::optional<bool>(true));
}

TEST_F(MessageHistory, NewRowsLeaveTheReserveColumnsNull) {
    Store(1, u"U", u"M", 0, At(1, 1));
    // Store sets none of the reserve columns, and they stay null.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE TEXT0 IS NULL AND TEXT1 IS NULL "
                    u"AND TEXT2 IS NULL AND INT0 IS NULL AND INT1 IS NULL AND INT2 IS NULL AND "
                    u"MEMO0 IS NULL"),
              1);
    // The received time is stored as local date and time text: At(1, 1) gives '2024-05-01
    // 01:00:00'.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE RECEIVED = '2024-05-01 01:00:00'"),
              1);
}

TEST_F(MessageHistory, FileOfARow) {
    const int id = Store(1, u"U", u"M", 0, At(1, 1), u"host/2024/x.eml");
    EXPECT_EQ(GetMessageFile(state, id), u"host/2024/x.eml");
    // id + 1 was never written, so the lookup finds no row and returns an empty text.
    EXPECT_EQ(GetMessageFile(state, id + 1), u"");
}

TEST_F(MessageHistory, ResetMarksTheRangeOfOneConnection) {
    Store(1, u"U1", u"first@example.com", 1, At(1, 0, 0, 0));
    Store(1, u"U2", u"second@example.com", 1, At(1, 12));
    Store(1, u"U3", u"third@example.com", 1, At(1, 23, 59, 59));
    Store(1, u"U4", u"later@example.com", 1, At(2, 0, 0, 0));
    Store(2, u"U5", u"other@example.com", 1, At(1, 12));
    // Both ends of the range are inclusive, so the rows at 00:00:00 and 23:59:59 are included. The
    // next day and connection 2 are left alone.
    EXPECT_EQ(ResetMessageHistory(state, 1, At(1, 0), At(1, 23, 59, 59), boxes), 3)
        << "both ends are inside";
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U2", u"second@example.com", 0),
              std::optional<bool>(false));
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U4", u"later@example.com", 0),
              std::optional<bool>(true));
    EXPECT_EQ(IsMessageProcessed(state, 2, u"U5", u"other@example.com", 0),
              std::optional<bool>(true));
    // A reset does not delete rows; it sets their MUID and Message-ID to 'R', so they no longer
    // match any message.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE MUID = 'R' AND MSGID = 'R'"), 3);
    // A range with no rows returns 0, and no message box is shown by either reset.
    EXPECT_EQ(ResetMessageHistory(state, 1, At(10, 0), At(11, 0), boxes), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MessageHistory, ClearAsksFirst) {
    // Sets the texts the dialogs and the log line use, so the test can compare them exactly.
    UiTexts().at(737) = u"Clear message history";
    UiTexts().at(738) = u"Really?";
    UiTexts().at(739) = u"Cleared.";
    UiTexts().at(1456) = u"History cleared";
    const int last = Store(1, u"U", u"M", 1, At(1, 1));
    boxes.answer = MsgAnswer::No;
    EXPECT_FALSE(ClearMessageHistory(state, boxes));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_EML"), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, u"Really?");
    EXPECT_EQ(boxes.shown[0].caption, u"Clear message history");
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);

    boxes.answer = MsgAnswer::Yes;
    EXPECT_TRUE(ClearMessageHistory(state, boxes));
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_EML"), 0);
    // The earlier No answer left one box. Yes adds the question and then the result box, so the
    // result box is the third.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].text, u"Cleared.");
    EXPECT_EQ(boxes.shown[2].buttons, MsgButtons::Ok);
    // The clear is also written to today's day file in the store's data folder.
    const std::string log = fixtures::ReadFileBytes(
        data.File(txt::ToUtf8(txt::FormatLocal(txt::Now(), "%Y-%m-%d")) + ".txt"));
    EXPECT_NE(txt::FromUtf16LeBytes(log).find(u"History cleared"), std::u16string::npos);
    EXPECT_GT(Store(1, u"U", u"M", 1, At(1, 1)), last) << "IDs are not reused after clearing";
}

using MessageHistoryUnavailable = UnavailableStoreTest;

// With the store unavailable, every call returns its failure value, and Clear stops after the
// question even when the answer is Yes.
TEST_F(MessageHistoryUnavailable, FailureValues) {
    EXPECT_EQ(IsMessageProcessed(state, 1, u"U", u"M", 0), std::nullopt) << "cannot tell";
    EXPECT_FALSE(AddMessageRecords(state, 1, u"U", u"M"));
    EXPECT_EQ(GetMessageFile(state, 1), u"");
    EXPECT_EQ(ResetMessageHistory(state, 1, 0, txt::Now(), boxes), 0);
    boxes.answer = MsgAnswer::Yes;
    EXPECT_FALSE(ClearMessageHistory(state, boxes));
    EXPECT_EQ(boxes.shown.size(), 1u) << "only the question";
}

TEST_F(MessageHistory, ResetOfANegativeIdTouchesNothing) {
    state.configDatabase.Close();
    state.configConnectString = u"DRIVER={No Such Driver}";
    // A negative connection ID returns 0 before the store is touched. The database stays closed
    // even though the connection string names a driver that does not exist.
    EXPECT_EQ(ResetMessageHistory(state, -1, 0, txt::Now(), boxes), 0);
    EXPECT_FALSE(state.configDatabase.IsOpen());
}

}  // namespace
