/*
 * Tests the setup of the configuration database: finding the SQLite ODBC driver, building its
 * connect string, creating the three tables on first use, and refusing files that are not plainly
 * this user's own. Most tests run on ConfigStoreTest, whose SetUp points a state at a temporary
 * data folder and calls EnsureConfigDatabase. Results are checked through Inspect's second,
 * independent connection. Tests that need their own folder build a state with PrepareState and a
 * FakeMessageBoxes, so the boxes setup would show are recorded and compared word for word. Several
 * tests overwrite UiTexts entries first so the expected message text is known exactly.
 */
#include "core/config/config_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/config/config_database.h"
#include "core/config/config_file_owner.h"
#include "core/config/connection_store.h"
#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "tests/core/config_store_fixture.h"

namespace {

// stat follows symbolic links, so a link to nothing counts as absent here.
bool FileExists(const std::string& path) {
    struct stat sb {};
    return stat(path.c_str(), &sb) == 0;
}

// Name and declared type of every column, in order, as SQLite reports them.
std::vector<std::u16string> Columns(odbc::Connection& db, const std::u16string& table) {
    odbc::Statement st(db);
    // The table name is pasted into the SQL and comes only from the tests' own constants. Ordering
    // by cid gives the columns in declaration order.
    st.ExecDirect(u"SELECT name, type FROM pragma_table_info('" + table + u"') ORDER BY cid");
    std::vector<std::u16string> columns;
    while (st.Fetch()) {
        // value_or marks a NULL name or type with "?", so the comparison fails visibly instead of
        // the helper failing.
        const auto name = st.GetText(1).value_or(u"?");
        columns.push_back(name + u" " + st.GetText(2).value_or(u"?"));
    }
    return columns;
}

// Appends the 40 reserve columns in four groups of ten (TEXT0..TEXT9, then INT0..INT9,
// MEMO0..MEMO9, DATE0..DATE9), in that order. For example, the 10 account columns plus 40 give the
// 50 expected below, and the 12 connection columns plus 40 give 52.
std::vector<std::u16string> WithReserve(std::vector<std::u16string> columns) {
    for (const char16_t* group :
         {u"TEXT%d VARCHAR(255)", u"INT%d INTEGER", u"MEMO%d BLOB", u"DATE%d DATETIME"}) {
        for (int i = 0; i < 10; ++i) {
            columns.push_back(txt::Format(group, i));
        }
    }
    return columns;
}

TEST(ConfigDriver, FindsTheSqliteDriver) {
    // The private ODBC ini registers only the SQLite driver, so the Access lookup falls back to it
    // and the lookups by file pattern find nothing.
    fixtures::UsePrivateOdbcIni();
    EXPECT_EQ(FindAccessDriver(), u"SQLite3");
    EXPECT_EQ(FindOdbcDriver(u"*.accdb"), u"");
    EXPECT_EQ(FindOdbcDriver(u"*.xlsx"), u"");
    EXPECT_EQ(AccessDriverInfo(true), u"SQLite3");
    // The long form of the driver info names the driver's library file; the short form gives only
    // the driver name.
    EXPECT_NE(AccessDriverInfo(false).find(u"libsqlite3odbc.so"), std::u16string::npos);
    EXPECT_EQ(AccessEngineReport(), u"ODBC Driver (64bit)");
}

TEST(ConfigConnectString, IsBuiltOrRefused) {
    // The data folder must end in a slash, because the file name is appended directly. By default
    // NoCreat=1 keeps an open from creating the file, and the Timeout is 15000.
    EXPECT_EQ(MakeConfigConnectString(u"SQLite3", u"/home/ü/data/"),
              u"DRIVER={SQLite3};Database=/home/ü/data/zarvindo.db;NoCreat=1;JournalMode=WAL;"
              u"SyncPragma=NORMAL;Timeout=15000");
    // The driver waits up to twice its Timeout: half the lock wait.
    EXPECT_EQ(MakeConfigConnectString(u"SQLite3", u"/d/", true, 4),
              u"DRIVER={SQLite3};Database=/d/zarvindo.db;JournalMode=WAL;SyncPragma=NORMAL;"
              u"Timeout=2000");
    // Semicolons and braces would end or split an attribute; the last folder would add its own
    // NoCreat=0. Each one is refused with nullopt rather than escaped.
    for (const char16_t* folder : {u"/a;b/", u"/a{b/", u"/a}b/", u"/x/;NoCreat=0;"}) {
        SCOPED_TRACE(txt::ToUtf8(folder));
        EXPECT_EQ(MakeConfigConnectString(u"SQLite3", folder), std::nullopt);
    }
    // A driver name that could close the braces of DRIVER={...} is refused in the same way.
    EXPECT_EQ(MakeConfigConnectString(u"SQLite3};X={", u"/d/"), std::nullopt);
}

TEST_F(ConfigStoreTest, FirstUseCreatesTheThreeTablesColumnByColumn) {
    EXPECT_TRUE(FileExists(DatabaseFile()));
    EXPECT_TRUE(state.configDatabase.IsOpen());
    auto db = Inspect();
    // ZARVINDO_ACCOUNTS: ten own columns, then the reserve columns from WithReserve.
    const auto accounts = Columns(db, u"ZARVINDO_ACCOUNTS");
    EXPECT_EQ(accounts.size(), 50u);
    EXPECT_EQ(accounts,
              WithReserve({u"ID INTEGER", u"TYPE INTEGER", u"EMAIL VARCHAR(255)", u"MODE INTEGER",
                           u"SERVERTYPE INTEGER", u"SERVER VARCHAR(255)", u"PORT INTEGER",
                           u"USER BLOB", u"PASS BLOB", u"MAXMSG INTEGER"}));
    const auto connects = Columns(db, u"ZARVINDO_CONNECTS");
    EXPECT_EQ(connects.size(), 52u);
    EXPECT_EQ(connects,
              WithReserve({u"ID INTEGER", u"MODE INTEGER", u"NAME VARCHAR(255)", u"ENABLED INTEGER",
                           u"ACCOUNTID INTEGER", u"FILTER BLOB", u"ODBC BLOB",
                           u"TABLE VARCHAR(255)", u"FIELDS BLOB", u"SAMPLEMESSAGE BLOB",
                           u"OLDMSG INTEGER", u"OLDFOLDER VARCHAR(255)"}));
    // ZARVINDO_EML has only three TEXT, three INT and one MEMO reserve column, so its list is
    // spelled out in full instead of using WithReserve.
    EXPECT_EQ(
        Columns(db, u"ZARVINDO_EML"),
        (std::vector<std::u16string>{
            u"ID INTEGER", u"CONID INTEGER", u"ACCID INTEGER", u"RECORDS INTEGER",
            u"RECEIVED DATETIME", u"FROM VARCHAR(255)", u"TO VARCHAR(255)", u"SUBJECT VARCHAR(255)",
            u"FILE VARCHAR(255)", u"MUID VARCHAR(255)", u"MSGID VARCHAR(255)",
            u"TEXT0 VARCHAR(255)", u"TEXT1 VARCHAR(255)", u"TEXT2 VARCHAR(255)", u"INT0 INTEGER",
            u"INT1 INTEGER", u"INT2 INTEGER", u"MEMO0 BLOB"}));
    for (const char16_t* table : {u"ZARVINDO_ACCOUNTS", u"ZARVINDO_CONNECTS", u"ZARVINDO_EML"}) {
        SCOPED_TRACE(txt::ToUtf8(table));
        // The tables are created empty; no default rows are inserted.
        EXPECT_EQ(Count(std::u16string(u"SELECT COUNT(*) FROM ") + table), 0);
        // IDs are never handed out twice.
        EXPECT_EQ(Count(std::u16string(u"SELECT COUNT(*) FROM sqlite_master WHERE name = '") +
                        table + u"' AND sql LIKE '%AUTOINCREMENT%'"),
                  1);
    }
    // JournalMode=WAL in the connect string leaves the file in WAL mode, and SQLite reports that
    // in lower case.
    odbc::Statement mode(db);
    mode.ExecDirect(u"PRAGMA journal_mode");
    ASSERT_TRUE(mode.Fetch());
    EXPECT_EQ(mode.GetText(1), u"wal");
}

TEST_F(ConfigStoreTest, ReopeningKeepsTheData) {
    const int id = AddConnection(state, u"Orders");
    ASSERT_GT(id, 0);
    CAppState later;
    // PrepareState only fills in the folder, driver and connect string; it opens nothing, as the
    // next check shows.
    PrepareState(later, data.path());
    EXPECT_FALSE(later.configDatabase.IsOpen());
    // Opening an existing file shows no box and keeps the row the fixture's state added.
    ASSERT_TRUE(EnsureConfigDatabase(later, boxes));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(GetConnectionName(later, id), u"Orders");
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 1);
}

// A configuration database from elsewhere (a data folder the user was given) runs nothing:
// a trigger of its that calls the SQLite driver's file functions fails, and no file is
// written; without it, the connection is added.
TEST_F(ConfigStoreTest, ATriggerInTheDatabaseCallsNoFileFunction) {
    const std::string written = data.File("written-by-trigger.txt");
    {
        auto db = Inspect();
        // The trigger is written through the inspecting connection, whose scope ends before the
        // state's own connection is closed.
        db.Execute(
            u"CREATE TRIGGER leak AFTER INSERT ON \"ZARVINDO_CONNECTS\" BEGIN SELECT "
            u"blob_export(X'6869', '" +
            txt::FromUtf8(written) + u"'); END");
    }
    // Closes the fixture's connection so the new state opens the file afresh, as start-up would.
    state.configDatabase.Close();
    CAppState later;
    PrepareState(later, data.path());
    ASSERT_TRUE(EnsureConfigDatabase(later, boxes));
    // The insert fails because the trigger's call to the driver's file function fails, so
    // AddConnection returns 0 or less.
    EXPECT_LE(AddConnection(later, u"Orders"), 0);
    EXPECT_FALSE(FileExists(written));
    // With the trigger gone, the same add succeeds, so the earlier failure came from the trigger
    // alone.
    Inspect().Execute(u"DROP TRIGGER leak");
    EXPECT_GT(AddConnection(later, u"Orders"), 0);
}

// What another user could have placed at the database's place or at one of its companions
// (a link, also one to nothing; a FIFO; another user's file) is never opened: setup says
// why in a box of its own, every later open and a connect of its own fail, and nothing is
// made or written at a link's target. This user's files are used whatever their mode.
TEST_F(ConfigStoreTest, WhatAnotherUserCouldHavePlacedIsNeverOpened) {
    // Fixed texts make the refusal line built below exact.
    UiTexts().at(1558) = u"The configuration database cannot be used:";
    UiTexts().at(1551) = u"is not a private file of this user";
    // The first row on the fresh table gets ID 1, which is read back at the end of the test.
    ASSERT_GT(AddConnection(state, u"Orders"), 0);
    state.configDatabase.Close();
    const std::filesystem::path elsewhere = data.File("elsewhere");
    const std::filesystem::path saved = data.File("saved.db");
    // This pristine copy is restored before every case, so one case cannot affect the next.
    std::filesystem::copy_file(DatabaseFile(), saved);
    // place puts the spoiler at the given path; a false return skips the case, for example the
    // owner change when the test does not run as root.
    struct Spoil {
        const char* name;
        std::function<bool(const std::filesystem::path&)> place;  // false: not here
    };
    const Spoil spoils[] = {
        {"a link to a database of this user",
         [&](const std::filesystem::path& at) {
             // The link's target is a valid copy of this user's database, so a refusal cannot come
             // from bad content.
             std::filesystem::copy_file(saved, elsewhere);
             std::filesystem::create_symlink(elsewhere, at);
             return true;
         }},
        {"a link to nothing",
         [&](const std::filesystem::path& at) {
             // elsewhere is removed before each case, so this link dangles.
             std::filesystem::create_symlink(elsewhere, at);
             return true;
         }},
        {"a FIFO", [](const std::filesystem::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }},
        {"another user's file",
         [&](const std::filesystem::path& at) {
             std::filesystem::copy_file(saved, at);
             // Only an effective root can hand the file to another owner; otherwise the case is
             // skipped.
             return ::geteuid() == 0 && ::chown(at.c_str(), 65534, 65534) == 0;
         }},
    };
    // The database itself and, in turn, each companion file SQLite may open beside it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path at = DatabaseFile() + suffix;
        for (const Spoil& spoil : spoils) {
            SCOPED_TRACE(std::string(spoil.name) + " at zarvindo.db" + suffix);
            // Resets the database, the spoiled spot and the link target so every case starts from
            // the same files.
            std::filesystem::remove(DatabaseFile());
            std::filesystem::copy_file(saved, DatabaseFile());
            std::filesystem::remove(at);
            std::filesystem::remove(elsewhere);
            if (!spoil.place(at)) {
                continue;
            }
            // Records whether the link target existed, so the check below shows setup neither
            // created nor removed it.
            const bool linkedFile = FileExists(elsewhere.string());
            const std::u16string line = u"The configuration database cannot be used: " +
                                        txt::FromUtf8(at.string()) +
                                        u" is not a private file of this user.";
            // The refusal names the offending path, which may be a companion file rather than the
            // database itself.
            EXPECT_EQ(ConfigFileRefusal(state.dataFolder), line);
            CAppState later;
            PrepareState(later, data.path());
            boxes.shown.clear();
            // The flag starts true, so the check below shows setup cleared it: a refusal is not
            // reported as a lock.
            bool locked = true;
            EXPECT_FALSE(EnsureConfigDatabase(later, boxes, &locked));
            EXPECT_FALSE(locked);
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, line);
            // A later open refuses as well, and the failing add returns -1.
            EXPECT_FALSE(OpenConfigDatabase(later));
            EXPECT_EQ(AddConnection(later, u"More"), -1);
            odbc::Connection own;
            try {
                // Even with file creation allowed, the connect itself refuses with the same text,
                // so the check does not depend on setup having run.
                ConnectConfigDatabase(
                    own, *MakeConfigConnectString(later.accessDriverName, later.dataFolder, true));
                ADD_FAILURE() << "connected";
            } catch (const odbc::Error& e) {
                EXPECT_EQ(e.text(), line);
            }
            EXPECT_FALSE(own.IsOpen());
            EXPECT_EQ(FileExists(elsewhere.string()), linkedFile);
            if (linkedFile) {
                // The target's bytes are unchanged, so nothing was written through the link.
                EXPECT_EQ(fixtures::ReadFileBytes(elsewhere), fixtures::ReadFileBytes(saved));
            }
            // No journal or WAL files appeared beside the link's target.
            for (const char* made : {"-wal", "-shm", "-journal"}) {
                EXPECT_FALSE(FileExists(elsewhere.string() + made)) << made;
            }
        }
        // Clears the spot after its last case so the next suffix starts clean.
        std::filesystem::remove(at);
    }

    // This user's file open to others is used as it is.
    std::filesystem::remove(DatabaseFile());
    std::filesystem::copy_file(saved, DatabaseFile());
    // Mode 0644 leaves the file readable by others, but it still belongs to this user and is
    // accepted.
    ASSERT_EQ(::chmod(DatabaseFile().c_str(), 0644), 0);
    EXPECT_EQ(ConfigFileRefusal(state.dataFolder), std::nullopt);
    CAppState later;
    PrepareState(later, data.path());
    EXPECT_TRUE(EnsureConfigDatabase(later, boxes));
    EXPECT_EQ(GetConnectionName(later, 1), u"Orders");
}

// Another program that keeps the database to itself is no damage: setup says so apart, and
// what the database holds stays.
TEST_F(ConfigStoreTest, ADatabaseHeldByAnotherProgramIsToldApartFromADamagedOne) {
    ASSERT_GT(AddConnection(state, u"Orders"), 0);
    state.configDatabase.Close();
    auto other = Inspect();
    // In exclusive locking mode SQLite keeps the lock taken by the write until this connection
    // closes.
    other.Execute(u"PRAGMA locking_mode=EXCLUSIVE");
    other.Execute(u"UPDATE \"ZARVINDO_CONNECTS\" SET \"NAME\" = \"NAME\"");

    CAppState later;
    PrepareState(later, data.path());
    // A one-second lock wait with a connect string built for it (Timeout 500) keeps the test
    // short. The third argument false keeps NoCreat.
    later.configLockWaitSec = 1;
    later.configConnectString =
        MakeConfigConnectString(later.accessDriverName, later.dataFolder, false, 1).value();
    bool locked = false;
    EXPECT_FALSE(EnsureConfigDatabase(later, boxes, &locked));
    EXPECT_TRUE(locked);
    // The caller says it is locked; no box says the folder may not be writable.
    EXPECT_TRUE(boxes.shown.empty());
    // The held file still reads as present, so a lock is never taken for a missing or damaged
    // database.
    EXPECT_EQ(InspectConfigDatabaseFile(txt::FromUtf8(DatabaseFile())), ConfigFileKind::Present);

    // Once the lock is released, the same state sets up without a box and the stored row is still
    // there.
    other.Disconnect();
    boxes.shown.clear();
    EXPECT_TRUE(EnsureConfigDatabase(later, boxes, &locked));
    EXPECT_FALSE(locked);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM ZARVINDO_CONNECTS"), 1);
}

// Classifies what stands at the database path without opening it.
TEST(ConfigSetup, WhatStandsWhereTheDatabaseBelongs) {
    fixtures::TempDir folder;
    const std::string file = folder.File("zarvindo.db");
    EXPECT_EQ(InspectConfigDatabaseFile(txt::FromUtf8(file)), ConfigFileKind::Missing);
    // A zero-length file is Empty, told apart from a file with any content.
    std::ofstream(file).close();
    EXPECT_EQ(InspectConfigDatabaseFile(txt::FromUtf8(file)), ConfigFileKind::Empty);
    std::ofstream(file) << "x";
    EXPECT_EQ(InspectConfigDatabaseFile(txt::FromUtf8(file)), ConfigFileKind::Present);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(folder.File("nowhere"), file);
    // Unlike FileExists, a dangling link counts as Present, not Missing.
    EXPECT_EQ(InspectConfigDatabaseFile(txt::FromUtf8(file)), ConfigFileKind::Present);
    // A data folder whose path goes through a plain file holds nothing to inspect.
    std::ofstream(folder.File("x")) << "plain";
    // The errno of the failing lookup is handed back through the optional out parameter.
    int error = 0;
    EXPECT_EQ(
        InspectConfigDatabaseFile(txt::FromUtf8(folder.File("x") + "/data/zarvindo.db"), &error),
        ConfigFileKind::Unreachable);
    EXPECT_EQ(error, ENOTDIR);
}

TEST(ConfigSetup, UnusableDataFolderFailsWithMessage) {
    fixtures::UsePrivateOdbcIni();
    UiTexts().at(69) = u"cannot open";
    UiTexts().at(70) = u"Configuration database";
    fixtures::TempDir folder;
    const struct {
        const char* name;
        std::string dataFolder;
    } cases[] = {
        {"missing folder", folder.File("missing")},
        {"folder with a semicolon", folder.File("a;b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Creates the semicolon folder so that case fails on its name alone, not on absence. On
        // the second pass mkdir fails because the folder exists, and the result is ignored.
        mkdir(folder.File("a;b").c_str(), 0755);
        CAppState state;
        fixtures::FakeMessageBoxes boxes;
        // For the semicolon folder MakeConfigConnectString gives nullopt, so the state's connect
        // string is empty.
        PrepareState(state, c.dataFolder);
        EXPECT_FALSE(EnsureConfigDatabase(state, boxes));
        ASSERT_EQ(boxes.shown.size(), 1u);
        // The box holds text 69 alone, with no driver detail appended, unlike the case of a file
        // that is not a database.
        EXPECT_EQ(boxes.shown[0].text, u"cannot open");
        EXPECT_EQ(boxes.shown[0].caption, u"Configuration database");
        EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Error);
        EXPECT_FALSE(state.configDatabase.IsOpen());
        EXPECT_FALSE(FileExists(c.dataFolder + "/zarvindo.db"));
        // Later operations fail quietly.
        EXPECT_EQ(AddConnection(state, u"x"), -1);
        // Still one box: operations after the failed setup show none of their own.
        EXPECT_EQ(boxes.shown.size(), 1u);
    }
}

// A file that is no SQLite database opens (SQLite reads lazily) but refuses the tables:
// setup fails rather than running without them.
TEST(ConfigSetup, TableThatCannotBeCreatedFailsSetup) {
    fixtures::UsePrivateOdbcIni();
    UiTexts().at(69) = u"cannot open";
    fixtures::TempDir folder;
    // 4096 bytes of 'x' give a non-empty file that the driver opens but cannot read as a database.
    std::ofstream(folder.File("zarvindo.db")) << std::string(4096, 'x');
    CAppState state;
    fixtures::FakeMessageBoxes boxes;
    PrepareState(state, folder.path());
    bool locked = true;
    EXPECT_FALSE(EnsureConfigDatabase(state, boxes, &locked));
    EXPECT_FALSE(locked);
    ASSERT_EQ(boxes.shown.size(), 1u);
    // The box starts with text 69 and a blank line, followed by the driver's own message.
    EXPECT_EQ(boxes.shown[0].text.rfind(u"cannot open\n\n", 0), 0u);
    EXPECT_NE(boxes.shown[0].text.find(u"not a database"), std::u16string::npos)
        << txt::ToUtf8(boxes.shown[0].text);
    EXPECT_FALSE(state.configDatabase.IsOpen());
}

TEST(ConfigSetup, OpenFailsQuietlyWithoutAFile) {
    fixtures::UsePrivateOdbcIni();
    fixtures::TempDir folder;
    CAppState state;
    PrepareState(state, folder.path());
    // With NoCreat, opening a folder that has no database fails and creates no file.
    EXPECT_FALSE(OpenConfigDatabase(state));
    EXPECT_FALSE(FileExists(folder.File("zarvindo.db"))) << "NoCreat must hold";
    // An empty connect string also makes the open return false rather than throw.
    state.configConnectString.clear();
    EXPECT_FALSE(OpenConfigDatabase(state));
}

}  // namespace
