/*
 * Tests the connection store: adding, copying and deleting rows of ZARVINDO_CONNECTS, and reading
 * and writing their fields, through functions that take a CAppState and a row ID. Each test starts
 * from ConfigStoreTest's freshly created, empty database. Stored values are checked through the
 * store's getters or by binding the raw row with WithRow. Setters return 1 on success, also for an
 * ID that matches no row, and 0 when a value is refused or the database is unavailable;
 * AddConnection and CopyConnection return the new ID or -1. Several tests add triggers through
 * Inspect's separate connection to make inserts fail or vanish.
 */
#include "core/config/connection_store.h"

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

#include "core/config/blob_text.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/texts/ui_text.h"
#include "tests/core/config_store_fixture.h"

namespace {

// Runs `use` on the connection row with the ID, fully bound.
void WithRow(CAppState& state, int id, const std::function<void(CZARVINDO_CONNECTS&)>& use) {
    // An ASSERT in a void helper returns only from WithRow: the test is marked failed and `use` is
    // not run.
    ASSERT_TRUE(OpenConfigDatabase(state));
    CZARVINDO_CONNECTS rs(state.configDatabase);
    rs.filter = u"[ID] = ?";
    // The ID is bound as a 64-bit parameter rather than pasted into the filter.
    rs.filterParams = {std::int64_t{id}};
    rs.Open();
    // A missing row stops here, so `use` never sees a recordset at EOF.
    ASSERT_FALSE(rs.IsEOF());
    use(rs);
}

// Encodes text the way the store writes text blobs, so comparing bytes checks both the content and
// the format.
ByteArray Blob(const std::u16string& text) {
    ByteArray bytes;
    WriteBlobText(text, bytes);
    return bytes;
}

using ConnectionStore = ConfigStoreTest;

TEST_F(ConnectionStore, NewConnectionHasItsDefaultsAndNullsElsewhere) {
    const int id = AddConnection(state, u"Orders");
    ASSERT_GT(id, 0);
    WithRow(state, id, [&](CZARVINDO_CONNECTS& rs) {
        EXPECT_EQ(rs.m_ID, id);
        EXPECT_EQ(rs.m_NAME, u"Orders");
        EXPECT_EQ(rs.m_MODE, 0);
        // IsFieldNull tells a stored 0 apart from NULL, which also binds as 0.
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_MODE));
        EXPECT_EQ(rs.m_ENABLED, 1);
        // A new connection is tied to no account: ACCOUNTID is -1.
        EXPECT_EQ(rs.m_ACCOUNTID, -1);
        EXPECT_EQ(rs.m_FIELDS, Blob(u""));
        EXPECT_EQ(rs.m_FILTER, Blob(u""));
        EXPECT_EQ(rs.m_SAMPLEMESSAGE, Blob(u""));
        // Pins the exact size of the empty text's blob at 20 bytes.
        EXPECT_EQ(rs.m_FIELDS.size(), 20u);
        EXPECT_EQ(rs.m_OLDMSG, 0);
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_OLDMSG));
        EXPECT_EQ(rs.m_OLDFOLDER, u"");
        // Of the reserve integers only INT0 (1) and INT1 (0) get defaults; INT2 onwards stay NULL,
        // as the loop checks.
        EXPECT_EQ(rs.m_INT[0], 1);
        EXPECT_EQ(rs.m_INT[1], 0);
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_INT[1]));
        // The connect string and table stay NULL until they are first set.
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_ODBC));
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_TABLE));
        for (std::size_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(rs.IsFieldNull(&rs.m_TEXT[i]));
            EXPECT_TRUE(rs.IsFieldNull(&rs.m_MEMO[i]));
            EXPECT_TRUE(rs.IsFieldNull(&rs.m_DATE[i]));
            if (i >= 2) {
                EXPECT_TRUE(rs.IsFieldNull(&rs.m_INT[i]));
            }
        }
    });
    EXPECT_EQ(GetConnectionOdbc(state, id), u"") << "NULL ODBC reads as the empty text";
}

TEST_F(ConnectionStore, SettersAndGettersRoundTrip) {
    const int id = AddConnection(state, u"Orders");
    ASSERT_GT(id, 0);
    // 255 UTF-16 units fill a VARCHAR(255) column exactly; 256 are refused in a later test.
    const std::u16string text255(255, u'ü');
    const struct {
        const char* name;
        std::function<int()> set;
        std::function<std::u16string()> get;
        std::u16string expected;
    } cases[] = {
        {"name", [&] { return SetConnectionName(state, id, u"Bestellungen € 😀"); },
         [&] { return GetConnectionName(state, id); }, u"Bestellungen € 😀"},
        {"name of 255 units", [&] { return SetConnectionName(state, id, text255); },
         [&] { return GetConnectionName(state, id); }, text255},
        {"IMAP folder", [&] { return SetConnectionImapFolder(state, id, u" INBOX/Aufträge "); },
         [&] { return GetConnectionImapFolder(state, id); }, u" INBOX/Aufträge "},
        {"attachment folder trimmed",
         [&] { return SetConnectionAttachmentFolder(state, id, u" \t/srv/att/ \u00a0"); },
         [&] { return GetConnectionAttachmentFolder(state, id); }, u"/srv/att/"},
        {"attachment folder of blanks",
         [&] { return SetConnectionAttachmentFolder(state, id, u"   "); },
         [&] { return GetConnectionAttachmentFolder(state, id); }, u""},
        {"table", [&] { return SetConnectionTable(state, id, u"Orders 'x'"); },
         [&] { return GetConnectionTable(state, id); }, u"Orders 'x'"},
        {"fields", [&] { return SetConnectionFields(state, id, u"  <F>1</F>  "); },
         [&] { return GetConnectionFields(state, id); }, u"<F>1</F>"},
        {"connect string",
         [&] { return SetConnectionOdbc(state, id, u"DRIVER={SQLite3};Database=/x/ü.db"); },
         [&] { return GetConnectionOdbc(state, id); }, u"DRIVER={SQLite3};Database=/x/ü.db"},
        {"connect string cleared", [&] { return SetConnectionOdbc(state, id, u""); },
         [&] { return GetConnectionOdbc(state, id); }, u""},
    };
    // The IMAP folder keeps its blanks, while the attachment folder is trimmed of blanks, tabs and
    // no-break spaces, and an all-blank value becomes empty. Field text is trimmed, quotes in a
    // table name are stored as given, and an empty connect string reads back as empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(), 1);
        EXPECT_EQ(c.get(), c.expected);
    }

    EXPECT_EQ(SetConnectionSampleMessage(state, id, u"<html>sample</html>"), 1);
    EXPECT_EQ(SetConnectionOldMessages(state, id, 2, u"Done"), 1);
    EXPECT_EQ(SetConnectionAccountFilter(state, id, 7, u"<SENDER>a@b</SENDER>"), 1);
    EXPECT_EQ(SetConnectionEnabled(state, id, false), 1);
    // Sentinel values show the getter really wrote both outputs.
    std::int32_t mode = -5;
    std::u16string folder = u"untouched";
    EXPECT_EQ(GetConnectionOldMessages(state, id, mode, folder), 1);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(folder, u"Done");
    std::int32_t account = 0;
    std::u16string filter;
    EXPECT_EQ(GetConnectionAccountFilter(state, id, account, filter), 1);
    EXPECT_EQ(account, 7);
    EXPECT_EQ(filter, u"<SENDER>a@b</SENDER>");
    // The sample message and the enabled flag have no getter here, so they are read from the raw
    // row.
    WithRow(state, id, [](CZARVINDO_CONNECTS& rs) {
        EXPECT_EQ(ReadBlobText(rs.m_SAMPLEMESSAGE), u"<html>sample</html>");
        EXPECT_EQ(rs.m_ENABLED, 0);
    });
}

TEST_F(ConnectionStore, ConnectStringIsStoredEnciphered) {
    const int id = AddConnection(state, u"c");
    const std::u16string clear = u"DRIVER={PostgreSQL Unicode};Pwd=geheim";
    ASSERT_EQ(SetConnectionOdbc(state, id, clear), 1);
    std::u16string first;
    WithRow(state, id, [&](CZARVINDO_CONNECTS& rs) {
        // The blob holds the enciphered text, which the state's passphrase turns back into the
        // clear string.
        first = ReadBlobText(rs.m_ODBC);
        EXPECT_EQ(first.find(u"geheim"), std::u16string::npos);
        EXPECT_EQ(DecryptText(first, state.cryptPassphrase), clear);
    });
    // Storing the same clear text again gives different stored text, so the enciphering is not the
    // same each time.
    ASSERT_EQ(SetConnectionOdbc(state, id, clear), 1);
    WithRow(state, id, [&](CZARVINDO_CONNECTS& rs) { EXPECT_NE(ReadBlobText(rs.m_ODBC), first); });
    // Another passphrase cannot read it.
    state.cryptPassphrase = u"another passphrase of some length....";
    EXPECT_EQ(GetConnectionOdbc(state, id), u"");
}

TEST_F(ConnectionStore, MissingIdReadsEmptyAndWritesNothing) {
    const int id = AddConnection(state, u"Only");
    // An ID 100 above the only row matches nothing.
    const int missing = id + 100;
    for (auto get : {GetConnectionName, GetConnectionImapFolder, GetConnectionAttachmentFolder,
                     GetConnectionTable, GetConnectionFields, GetConnectionOdbc}) {
        EXPECT_EQ(get(state, missing), u"");
    }
    std::int32_t mode = 42;
    std::u16string folder = u"kept";
    // This getter returns 1 for a missing row, while the account filter getter below returns 0;
    // both leave their outputs untouched.
    EXPECT_EQ(GetConnectionOldMessages(state, missing, mode, folder), 1);
    EXPECT_EQ(mode, 42);
    EXPECT_EQ(folder, u"kept");
    std::int32_t account = 42;
    std::u16string filter = u"kept";
    EXPECT_EQ(GetConnectionAccountFilter(state, missing, account, filter), 0);
    EXPECT_EQ(account, 42);
    EXPECT_EQ(filter, u"kept");

    // Every write, toggle and delete on a missing row returns 1 and changes nothing, which the row
    // count and the existing name confirm afterwards.
    const std::function<int()> writes[] = {
        [&] { return SetConnectionName(state, missing, u"x"); },
        [&] { return SetConnectionImapFolder(state, missing, u"x"); },
        [&] { return SetConnectionAttachmentFolder(state, missing, u"x"); },
        [&] { return SetConnectionOldMessages(state, missing, 1, u"x"); },
        [&] { return SetConnectionOdbc(state, missing, u"x"); },
        [&] { return SetConnectionFields(state, missing, u"x"); },
        [&] { return SetConnectionSampleMessage(state, missing, u"x"); },
        [&] { return SetConnectionTable(state, missing, u"x"); },
        [&] { return SetConnectionAccountFilter(state, missing, 1, u"x"); },
        [&] { return SetConnectionEnabled(state, missing, false); },
        [&] { return ToggleSaveEml(state, missing); },
        [&] { return ToggleProcessingMode(state, missing); },
        [&] { return DeleteConnection(state, missing); },
    };
    for (std::size_t i = 0; i < std::size(writes); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(writes[i](), 1);
    }
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 1);
    EXPECT_EQ(GetConnectionName(state, id), u"Only");
    // Copying a missing row fails with -1 and inserts nothing.
    EXPECT_EQ(CopyConnection(state, missing), -1);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 1);
}

TEST_F(ConnectionStore, EmptyFilterReadsAsStar) {
    const int id = AddConnection(state, u"c");
    std::int32_t account = 0;
    std::u16string filter;
    // A new row has ACCOUNTID -1 and an empty filter, which reads back as "*".
    EXPECT_EQ(GetConnectionAccountFilter(state, id, account, filter), 1);
    EXPECT_EQ(account, -1);
    EXPECT_EQ(filter, u"*");
}

TEST_F(ConnectionStore, TogglesFlipAndTreatNullAsNotOne) {
    const int id = AddConnection(state, u"c");
    // Reads INT0 and INT1 (the two toggled flags) straight from the row.
    const auto flags = [&] {
        std::pair<std::int32_t, std::int32_t> v{-1, -1};
        WithRow(state, id, [&](CZARVINDO_CONNECTS& rs) { v = {rs.m_INT[0], rs.m_INT[1]}; });
        return v;
    };
    EXPECT_EQ(flags(), std::make_pair(1, 0));
    // ToggleSaveEml flips INT0 and ToggleProcessingMode flips INT1: (1,0), then (0,0), back to
    // (1,0), then (1,1).
    EXPECT_EQ(ToggleSaveEml(state, id), 1);
    EXPECT_EQ(flags(), std::make_pair(0, 0));
    EXPECT_EQ(ToggleSaveEml(state, id), 1);
    EXPECT_EQ(ToggleProcessingMode(state, id), 1);
    EXPECT_EQ(flags(), std::make_pair(1, 1));
    // Sets both flags to NULL behind the store's back.
    WithRow(state, id, [](CZARVINDO_CONNECTS& rs) {
        rs.Edit();
        rs.SetFieldNull(&rs.m_INT[0]);
        rs.SetFieldNull(&rs.m_INT[1]);
        rs.Update();
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_INT[0]));
    });
    // A NULL flag is not 1, so each toggle turns it into 1, giving (1,1).
    EXPECT_EQ(ToggleSaveEml(state, id), 1);
    EXPECT_EQ(ToggleProcessingMode(state, id), 1);
    EXPECT_EQ(flags(), std::make_pair(1, 1));
}

TEST_F(ConnectionStore, NamesAreNotUniqueAndIdsAreNeverReused) {
    const int a = AddConnection(state, u"Same");
    const int b = AddConnection(state, u"Same");
    EXPECT_GT(a, 0);
    // IDs grow, and equal names are allowed.
    EXPECT_GT(b, a);
    EXPECT_EQ(DeleteConnection(state, b), 1);
    EXPECT_EQ(GetConnectionName(state, b), u"");
    const int c = AddConnection(state, u"Next");
    // AUTOINCREMENT keeps the deleted b from being handed out again.
    EXPECT_GT(c, b) << "the deleted row's ID came back";
}

// A copy whose name does not fit leaves its row behind under the placeholder name; later
// adds and copies must rename their own new row, never hand out that leftover.
TEST_F(ConnectionStore, LeftoverPlaceholderRowsAreNeverHandedOut) {
    UiTexts().at(520) = u"Copy of";
    // "Copy of " (8 units) plus 250 units makes 258, over the 255 the name column holds, so the
    // copy's rename fails.
    const int longName = AddConnection(state, std::u16string(250, u'n'));
    ASSERT_EQ(SetConnectionTable(state, longName, u"LongTable"), 1);
    // The failed copy leaves its row under the placeholder name with table LongTable, which
    // placeholders counts.
    EXPECT_EQ(CopyConnection(state, longName), -1) << "the copy's name is too long";
    const int source = AddConnection(state, u"Src");
    ASSERT_EQ(SetConnectionTable(state, source, u"SrcTable"), 1);
    const auto placeholders = [&] {
        return Count(
            u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE NAME = "
            u"'NEW_PLOVEX_ZARVINDO_NEW' AND \"TABLE\" = 'LongTable'");
    };
    ASSERT_EQ(placeholders(), 1);

    const struct {
        const char* name;
        std::function<int()> make;
        std::u16string newName;
        std::u16string table;
    } cases[] = {
        {"add", [&] { return AddConnection(state, u"Fresh"); }, u"Fresh", u""},
        {"copy", [&] { return CopyConnection(state, source); }, u"Copy of Src", u"SrcTable"},
    };
    int last = source;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = c.make();
        // Each new ID is above every earlier one, so it is a new row rather than the leftover.
        EXPECT_GT(id, last) << "a new row, not the leftover";
        EXPECT_EQ(GetConnectionName(state, id), c.newName);
        EXPECT_EQ(GetConnectionTable(state, id), c.table);
        // The leftover is neither renamed nor removed.
        EXPECT_EQ(placeholders(), 1);
        last = std::max(last, id);
    }

    // When the insert itself fails, the leftover is not taken either.
    Inspect().Execute(
        u"CREATE TRIGGER refuse BEFORE INSERT ON ZARVINDO_CONNECTS "
        u"BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // With every insert aborted, the add and the copy fail instead of taking the leftover.
    EXPECT_EQ(AddConnection(state, u"Refused"), -1);
    EXPECT_EQ(CopyConnection(state, source), -1);
    EXPECT_EQ(placeholders(), 1);
    // Five rows: the long-named source, its leftover, Src, Fresh and Copy of Src.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 5) << "nothing was inserted";
}

// A configuration database from elsewhere whose trigger drops the new row without an error
// (RAISE(IGNORE) before the insert, or a DELETE after it): the add and the copy fail, and
// neither hands out another row (a leftover placeholder, the newest connection) as theirs.
TEST_F(ConnectionStore, RowsATriggerDropsAreNeverHandedOut) {
    UiTexts().at(520) = u"Copy of";
    const int source = AddConnection(state, u"Src");
    ASSERT_GT(source, 0);
    // A placeholder-named row placed directly, standing for a leftover the store did not create.
    Inspect().Execute(u"INSERT INTO ZARVINDO_CONNECTS (NAME) VALUES ('NEW_PLOVEX_ZARVINDO_NEW')");
    const struct {
        const char* name;
        std::u16string trigger;
    } triggers[] = {
        {"ignored before the insert",
         u"CREATE TRIGGER dropper BEFORE INSERT ON ZARVINDO_CONNECTS "
         u"BEGIN SELECT RAISE(IGNORE); END"},
        {"deleted after the insert",
         u"CREATE TRIGGER dropper AFTER INSERT ON ZARVINDO_CONNECTS "
         u"BEGIN DELETE FROM ZARVINDO_CONNECTS WHERE ID = NEW.ID; END"},
    };
    // Each trigger silently drops the new row; the add and the copy must report -1 rather than
    // return the leftover or the newest row.
    for (const auto& t : triggers) {
        SCOPED_TRACE(t.name);
        Inspect().Execute(t.trigger);
        EXPECT_EQ(AddConnection(state, u"Fresh"), -1);
        EXPECT_EQ(CopyConnection(state, source), -1);
        // Only Src and the placed placeholder remain.
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 2);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE NAME = "
                        u"'NEW_PLOVEX_ZARVINDO_NEW'"),
                  1);
        EXPECT_EQ(GetConnectionName(state, source), u"Src");
        Inspect().Execute(u"DROP TRIGGER dropper");
    }
    const int added = AddConnection(state, u"Fresh");
    // The placed placeholder took source + 1, so a working add gets an ID above it.
    EXPECT_GT(added, source + 1);
    EXPECT_EQ(GetConnectionName(state, added), u"Fresh");
}

TEST_F(ConnectionStore, CopyKeepsEveryColumnButIdAndName) {
    UiTexts().at(520) = u"Copy of";
    const int id = AddConnection(state, u"Source");
    ASSERT_EQ(SetConnectionOdbc(state, id, u"DRIVER={SQLite3};Database=/t.db"), 1);
    ASSERT_EQ(SetConnectionFields(state, id, u"<F>x</F>"), 1);
    ASSERT_EQ(SetConnectionAccountFilter(state, id, 3, u"<SENDER>s</SENDER>"), 1);
    ASSERT_EQ(SetConnectionEnabled(state, id, false), 1);
    ByteArray odbcBytes;
    WithRow(state, id, [&](CZARVINDO_CONNECTS& rs) {
        // Keeps the enciphered bytes to compare with the copy's.
        odbcBytes = rs.m_ODBC;
        rs.Edit();
        // Fills reserve columns of each kind so the copy is checked column by column.
        rs.m_TEXT[5] = u"reserve text";
        rs.m_INT[7] = 0;
        rs.SetFieldDirty(&rs.m_INT[7]);  // it reads as 0 while NULL
        rs.m_MEMO[2] = {1, 2, 3};
        rs.m_DATE[9] = txt::FromLocal({2024, 3, 1, 12, 30, 45, 0});
        rs.Update();
    });
    const int copy = CopyConnection(state, id);
    ASSERT_GT(copy, id);
    EXPECT_EQ(GetConnectionName(state, copy), u"Copy of Source");
    WithRow(state, copy, [&](CZARVINDO_CONNECTS& rs) {
        EXPECT_EQ(rs.m_ID, copy);
        EXPECT_EQ(rs.m_ENABLED, 0);
        EXPECT_EQ(rs.m_ACCOUNTID, 3);
        // The copy keeps the disabled flag, the account, the filter and the fields of its source.
        EXPECT_EQ(rs.m_ODBC, odbcBytes) << "enciphered bytes copied unchanged";
        EXPECT_EQ(ReadBlobText(rs.m_FIELDS), u"<F>x</F>");
        EXPECT_EQ(ReadBlobText(rs.m_FILTER), u"<SENDER>s</SENDER>");
        EXPECT_EQ(rs.m_INT[0], 1);
        EXPECT_EQ(rs.m_TEXT[5], u"reserve text");
        EXPECT_EQ(rs.m_INT[7], 0);
        EXPECT_FALSE(rs.IsFieldNull(&rs.m_INT[7]));
        // An untouched reserve integer stays NULL in the copy; NULLs are copied as NULLs.
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_INT[8]));
        EXPECT_TRUE(rs.IsFieldNull(&rs.m_TABLE));
        EXPECT_EQ(rs.m_MEMO[2], (ByteArray{1, 2, 3}));
        EXPECT_EQ(txt::FormatLocal(rs.m_DATE[9], "%Y-%m-%d %H:%M:%S"), u"2024-03-01 12:30:45");
    });
    // The copied enciphered bytes still decipher to the source's connect string.
    EXPECT_EQ(GetConnectionOdbc(state, copy), u"DRIVER={SQLite3};Database=/t.db");
    // The source keeps its own name after the copy.
    EXPECT_EQ(GetConnectionName(state, id), u"Source");
}

TEST_F(ConnectionStore, ValuesTheColumnsCannotHoldAreRefused) {
    const int id = AddConnection(state, u"Before");
    const std::u16string tooLong(256, u'x');
    // 256 units exceed VARCHAR(255), so each of these setters returns 0.
    EXPECT_EQ(SetConnectionName(state, id, tooLong), 0);
    EXPECT_EQ(SetConnectionTable(state, id, tooLong), 0);
    EXPECT_EQ(SetConnectionImapFolder(state, id, tooLong), 0);
    EXPECT_EQ(SetConnectionOldMessages(state, id, 2, tooLong), 0);
    EXPECT_EQ(GetConnectionName(state, id), u"Before");
    std::int32_t mode = -1;
    std::u16string folder;
    GetConnectionOldMessages(state, id, mode, folder);
    // The refused folder also kept the mode from being written: the row still holds the default 0.
    EXPECT_EQ(mode, 0) << "a refused write changes no column of the row";
    // The new row's rename to the too-long name fails, so the add returns -1.
    EXPECT_EQ(AddConnection(state, tooLong), -1) << "the rename cannot be written";

    // Blob text takes two bytes per unit plus the appended blank.
    const std::u16string largest(kMaxBlobBytes / 2 - 1, u'a');
    // kMaxBlobBytes / 2 - 1 units plus the appended blank are the largest text that fits; one more
    // unit is refused.
    EXPECT_EQ(SetConnectionFields(state, id, largest), 1);
    EXPECT_EQ(GetConnectionFields(state, id), largest);
    EXPECT_EQ(SetConnectionFields(state, id, largest + u"b"), 0);
    // The refused write leaves the earlier value in place.
    EXPECT_EQ(GetConnectionFields(state, id).size(), largest.size());
}

TEST_F(ConnectionStore, TwoThreadsAddingAtOnceGetTheirOwnRows) {
    constexpr int kPerThread = 40;
    std::vector<int> ids[2];
    // Both threads add through the same state; each then writes its name as the table of its own
    // ID, so an ID handed to the wrong thread would show a mismatched name or table.
    auto worker = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            const std::u16string name =
                txt::FromUtf8("t" + std::to_string(t) + "-" + std::to_string(i));
            const int id = AddConnection(state, name);
            ids[t].push_back(id);
            SetConnectionTable(state, id, name);
        }
    };
    std::thread a(worker, 0);
    std::thread b(worker, 1);
    a.join();
    b.join();
    std::set<int> all;
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(ids[t].size(), static_cast<std::size_t>(kPerThread));
        for (int i = 0; i < kPerThread; ++i) {
            const std::u16string name =
                txt::FromUtf8("t" + std::to_string(t) + "-" + std::to_string(i));
            EXPECT_EQ(GetConnectionName(state, ids[t][static_cast<std::size_t>(i)]), name);
            EXPECT_EQ(GetConnectionTable(state, ids[t][static_cast<std::size_t>(i)]), name);
            all.insert(ids[t][static_cast<std::size_t>(i)]);
        }
    }
    // All 80 IDs are distinct.
    EXPECT_EQ(all.size(), 2u * kPerThread);
    // No placeholder row is left: each add renamed its own new row.
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS WHERE NAME = "
                    u"'NEW_PLOVEX_ZARVINDO_NEW'"),
              0);
}

using ConnectionStoreUnavailable = UnavailableStoreTest;

TEST_F(ConnectionStoreUnavailable, EveryOperationReturnsItsFailureValue) {
    // The connect string names a file that does not exist, and NoCreat keeps it absent, so every
    // operation fails.
    EXPECT_EQ(GetConnectionName(state, 1), u"");
    EXPECT_EQ(GetConnectionOdbc(state, 1), u"");
    std::int32_t mode = 9;
    std::u16string folder = u"kept";
    // Both getters return 0 and leave their outputs untouched; the account filter getter reuses
    // the same variables.
    EXPECT_EQ(GetConnectionOldMessages(state, 1, mode, folder), 0);
    EXPECT_EQ(mode, 9);
    EXPECT_EQ(GetConnectionAccountFilter(state, 1, mode, folder), 0);
    EXPECT_EQ(folder, u"kept");
    EXPECT_EQ(SetConnectionName(state, 1, u"x"), 0);
    EXPECT_EQ(ToggleSaveEml(state, 1), 0);
    EXPECT_EQ(DeleteConnection(state, 1), 0);
    EXPECT_EQ(AddConnection(state, u"x"), -1);
    EXPECT_EQ(CopyConnection(state, 1), -1);
    // Failures here are quiet: no operation shows a box.
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
