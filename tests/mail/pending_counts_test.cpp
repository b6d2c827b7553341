// Counts the message history could not take when their rows were written: kept in a file,
// added before the history is read again, once; a damaged file stops nothing.
#include "mail/pending_counts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "core/config/config_setup.h"
#include "core/config/message_history.h"
#include "mail/message_history.h"
#include "mail/message_identity.h"
#include "mail/message_store.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/odbc/transaction.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;

class PendingCounts : public MailRunTest {
  protected:
    void SetUp() override {
        MailRunTest::SetUp();
        MarkLog();
    }
    fs::path File() const { return txt::ToUtf8(PendingCountsPath(state_)); }

    void AddRow(int connectionId, const std::u16string& muid, const std::u16string& msgid) {
        HistoryRow row;
        row.connectionId = connectionId;
        row.muid = muid;
        row.msgid = msgid;
        ASSERT_EQ(AddHistoryRow(state_, row), HistoryAdd::Added);
    }
    // RECORDS of every history row, in the order they were added.
    std::vector<int> Records() {
        const auto lock = state_.configDatabase.Lock();
        odbc::Statement st(state_.configDatabase.connection());
        st.ExecDirect(u"SELECT RECORDS FROM ZARVINDO_EML ORDER BY ID");
        std::vector<int> records;
        while (st.Fetch()) {
            records.push_back(static_cast<int>(st.GetInt(1).value_or(-1)));
        }
        return records;
    }
    bool Keep(int connectionId, const std::u16string& muid, const std::u16string& msgid) {
        return KeepPendingCount(state_, {connectionId, muid, msgid}, u" { suffix }");
    }
};

TEST_F(PendingCounts, KeptCountsAreAddedOnceToTheNewestRow) {
    AddRow(7, u"11", u"<short@x>");              // matched with its MUID
    AddRow(7, u"11", u"<short@x>");              // the newer of the two
    AddRow(7, u"12", u"<order1@shop.example>");  // matched on its Message-ID alone
    AddRow(8, u"12", u"<order1@shop.example>");  // another connection
    AddRow(7, u"13", u"<short@x>");              // another MUID
    // An earlier version's rows of two messages whose IDs differ only in characters its
    // form dropped: each is matched with its own MUID.
    AddRow(7, u"14", u"inv711@shop.example");
    AddRow(7, u"15", u"inv711@shop.example");
    ASSERT_TRUE(Keep(7, u"11", u"<short@x>"));
    ASSERT_TRUE(Keep(7, u"99", u"<order1@shop.example>"));
    ASSERT_TRUE(Keep(7, u"5", u"<gone@nowhere.example>"));
    ASSERT_TRUE(Keep(7, u"14", u"inv711@shop.example"));
    ASSERT_TRUE(Keep(7, u"99", u"inv711@shop.example"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{0, 1, 1, 0, 0, 1, 0}));
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(ApplyPendingCounts(state_, 7)) << "no file: nothing to do";

    // A count added a second time (the file could not be rewritten, or a crash came first)
    // counts nothing more.
    ASSERT_TRUE(Keep(7, u"11", u"<short@x>"));
    EXPECT_TRUE(ApplyPendingCounts(state_, 8));
    EXPECT_EQ(Records(), (std::vector<int>{0, 1, 1, 0, 0, 1, 0}));

    const std::u16string log = RunLogText();
    const std::u16string file = PendingCountsPath(state_);
    EXPECT_EQ(Occurrences(log, u"The count is kept in " + file +
                                   u" and added to the message history before the history is "
                                   u"read again. { suffix }"),
              6)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + file + u" added to the message history: 3."), 1)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + file +
                                   u" whose history row was counted already or is gone: 2."),
              1)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + file +
                                   u" whose history row was counted already or is gone: 1."),
              1)
        << txt::ToUtf8(log);
}

TEST_F(PendingCounts, ADamagedFileStopsNothing) {
    AddRow(7, u"11", u"short@x");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int records;          // RECORDS of the row afterwards
        const char* damaged;  // what "<file>.damaged" holds then; null: set aside whole
        const char* line;     // logged; "%s" is the file
    } cases[] = {
        {"damaged lines beside a good one",
         [](const fs::path& f) {
             fixtures::WriteFileBytes(f,
                                      "x\t1\t2\n"
                                      "7\t11\tshort@x\textra\n"
                                      "7\t1 OR 1=1\tshort@x\n"
                                      "\n"
                                      "7\t11\tshort@x\n"
                                      "7\t12\torder-1@sh");  // cut off
         },
         1,
         "x\t1\t2\n"
         "7\t11\tshort@x\textra\n"
         "7\t1 OR 1=1\tshort@x\n"
         "\n"
         "7\t12\torder-1@sh (cut short)\n",
         "Damaged lines in %s were moved to %s.damaged: 5."},
        {"larger than the bound",
         [](const fs::path& f) {
             fixtures::WriteFileBytes(
                 f, std::string(kPendingCountsMaxBytes, '\n') + "7\t11\tshort@x\n");
         },
         0, nullptr,
         "kept counts in %s cannot be read (larger than 1048576 bytes); the file was set aside as "
         "%s.unreadable."},
        {"a folder in its place", [](const fs::path& f) { fs::create_directories(f / "sub"); }, 0,
         nullptr,
         "kept counts in %s cannot be read (it is not a file); the file was set aside as "
         "%s.unreadable."},
        {"a link to another file",
         [](const fs::path& f) {
             fixtures::WriteFileBytes(f.string() + ".other", "7\t11\tshort@x\n");
             fs::create_symlink(f.string() + ".other", f);
         },
         0, nullptr,
         "kept counts in %s cannot be read (Too many levels of symbolic links); the file was set "
         "aside as "
         "%s.unreadable."},
    };
    const std::u16string file = PendingCountsPath(state_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            state_.configDatabase.connection().Execute(u"UPDATE ZARVINDO_EML SET RECORDS = 0");
        }
        const fs::path damaged = File().string() + ".damaged";
        const fs::path aside = File().string() + ".unreadable";
        fs::remove_all(damaged);
        fs::remove_all(aside);
        MarkLog();
        c.make(File());
        EXPECT_TRUE(ApplyPendingCounts(state_, 7));
        EXPECT_EQ(Records(), std::vector<int>{c.records});
        EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
        // Each kind under its own name.
        EXPECT_EQ(fs::exists(fs::symlink_status(damaged)), c.damaged != nullptr);
        EXPECT_EQ(fs::exists(fs::symlink_status(aside)), c.damaged == nullptr);
        if (c.damaged != nullptr) {
            EXPECT_EQ(fixtures::ReadFileBytes(damaged), c.damaged);
            struct stat st {};
            ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        const std::u16string log = RunLogText();
        EXPECT_TRUE(txt::Contains(log, txt::Format(txt::FromUtf8(c.line), file, file)))
            << txt::ToUtf8(log);
        // Nothing it named was followed or taken for counts.
        EXPECT_EQ(Occurrences(log, u"added to the message history: 1."), c.records)
            << txt::ToUtf8(log);
    }
    EXPECT_EQ(fixtures::ReadFileBytes(File().string() + ".other"), "7\t11\tshort@x\n");

    // Something that is not a file cannot take a count; that is said, with the message.
    fs::create_directories(File());
    MarkLog();
    EXPECT_FALSE(Keep(7, u"11", u"short@x"));
    EXPECT_TRUE(txt::Contains(RunLogText(), u"ERROR: The count could not be kept in " + file +
                                                u" (it is not a file); the message may be written "
                                                u"again by a later run. { suffix }"))
        << txt::ToUtf8(RunLogText());
    // Nor does a file at its bound; it stays as it was.
    fs::remove_all(File());
    const std::string full(kPendingCountsMaxBytes - 4, '\n');
    fixtures::WriteFileBytes(File(), full);
    EXPECT_FALSE(Keep(7, u"11", u"short@x"));
    EXPECT_TRUE(txt::Contains(RunLogText(), u"(the file is full)")) << txt::ToUtf8(RunLogText());
    EXPECT_EQ(fixtures::ReadFileBytes(File()), full);
}

// While another program holds zarvindo.db, the counts stay in the file and the session of
// their connection does not run; once it is free they are added.
TEST_F(PendingCounts, ALockedHistoryKeepsThemUntilItIsFree) {
    state_.configLockWaitSec = 1;
    state_.configConnectString =
        MakeConfigConnectString(state_.accessDriverName, state_.dataFolder, false, 1).value();
    state_.configDatabase.Close();
    AddRow(7, u"11", u"short@x");
    AddRow(8, u"21", u"other@x");
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    ASSERT_TRUE(Keep(8, u"21", u"other@x"));
    const std::string kept = fixtures::ReadFileBytes(File());
    {
        odbc::Connection other;
        other.Connect(state_.configConnectString);
        odbc::Transaction writing(other);
        other.Execute(u"UPDATE \"ZARVINDO_EML\" SET \"RECORDS\" = \"RECORDS\"");
        state_.configLocked = false;
        EXPECT_FALSE(ApplyPendingCounts(state_, 7));
        EXPECT_TRUE(state_.configLocked);
    }
    EXPECT_EQ(fixtures::ReadFileBytes(File()), kept);
    EXPECT_EQ(Occurrences(RunLogText(), std::u16string(kConfigLocked)), 1)
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(Records(), (std::vector<int>{0, 0}));

    state_.configLocked = false;
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{1, 1}));
    EXPECT_FALSE(fs::exists(File()));
}

// A count the history refuses for another reason stays in the file and stops only the
// session of its own connection; the others are taken out.
TEST_F(PendingCounts, ARefusedCountStopsOnlyItsConnection) {
    AddRow(7, u"11", u"short@x");
    AddRow(8, u"21", u"other@x");
    AddRow(7, u"12", u"third@x");
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    ASSERT_TRUE(Keep(8, u"21", u"other@x"));
    ASSERT_TRUE(Keep(7, u"12", u"third@x"));
    {
        const auto lock = state_.configDatabase.Lock();
        state_.configDatabase.connection().Execute(
            u"CREATE TRIGGER refuse BEFORE UPDATE ON ZARVINDO_EML WHEN OLD.CONID = 8 "
            u"BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(fixtures::ReadFileBytes(File()), "8\t21\tother@x\n");
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(ApplyPendingCounts(state_, 8));
    const std::u16string log = RunLogText();
    EXPECT_EQ(Occurrences(log, u"that the message history cannot take now: 1."), 2)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log,
                          u"The message history cannot take the counts kept for this "
                          u"connection; the session ends."),
              1)
        << txt::ToUtf8(log);

    {
        const auto lock = state_.configDatabase.Lock();
        state_.configDatabase.connection().Execute(u"DROP TRIGGER refuse");
    }
    EXPECT_TRUE(ApplyPendingCounts(state_, 8));
    EXPECT_EQ(Records(), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(fs::exists(File()));
}

// Damaged lines go to the end of "<file>.damaged", run after run; the good lines beside
// them are added. A count kept after a line that a crash cut short starts a line of its
// own, and the cut piece is never taken for a count (cut after its second tab it would read
// as the count of a message without Message-ID). A whole file set aside never replaces an
// earlier one; where "<file>.damaged" cannot take lines, they stay in the file.
TEST_F(PendingCounts, DamagedLinesAreKeptNeverOverwritten) {
    AddRow(7, u"11", u"short@x");
    AddRow(7, u"12", u"");
    AddRow(7, u"13", u"third@x");
    AddRow(7, u"14", u"fourth@x");
    const fs::path damaged = File().string() + ".damaged";

    fixtures::WriteFileBytes(File(), "7\t14\tfourth@x\njunk one\n");
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), "junk one\n");

    fixtures::WriteFileBytes(File(), "7\t11\tshort@x\njunk two\n7\t12\t");
    ASSERT_TRUE(Keep(7, u"13", u"third@x"));
    EXPECT_EQ(fixtures::ReadFileBytes(File()),
              "7\t11\tshort@x\njunk two\n7\t12\t (cut short)\n7\t13\tthird@x\n");
    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{1, 0, 1, 1}));
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), "junk one\njunk two\n7\t12\t (cut short)\n");
    const std::u16string file = PendingCountsPath(state_);
    EXPECT_TRUE(txt::Contains(RunLogText(),
                              u"Counts kept in " + file + u" added to the message history: 2."))
        << txt::ToUtf8(RunLogText());
    EXPECT_TRUE(txt::Contains(RunLogText(), u"ERROR: Damaged lines in " + file +
                                                u" were moved to " + file + u".damaged: 2."))
        << txt::ToUtf8(RunLogText());

    // A file that cannot be read as one goes beside the earlier damaged lines, under a name
    // of its own.
    fixtures::WriteFileBytes(File().string() + ".other", "7\t11\tshort@x\n");
    fs::create_symlink(File().string() + ".other", File());
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), "junk one\njunk two\n7\t12\t (cut short)\n");
    EXPECT_TRUE(fs::is_symlink(File().string() + ".unreadable"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
    fs::remove(File().string() + ".unreadable");

    // "<file>.damaged" cannot take them: they stay, the good lines are taken out.
    fs::rename(damaged, File().string() + ".kept");
    fs::create_directories(damaged);
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    fixtures::WriteFileBytes(File(), fixtures::ReadFileBytes(File()) + "junk three\n");
    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(File()), "junk three\n");
    EXPECT_TRUE(txt::Contains(RunLogText(), u"could not be moved to " + file +
                                                u".damaged (it is not a file) and stay in the "
                                                u"file: 1."))
        << txt::ToUtf8(RunLogText());
}

// A file set aside whole and the file of damaged lines never meet: damaged lines of a
// later session go to their own file and the file set aside keeps its bytes; a second
// file set aside takes the next free name, and the log names each file where it went.
TEST_F(PendingCounts, AFileSetAsideAndDamagedLinesStayApart) {
    AddRow(7, u"11", u"short@x");
    const std::string file = File().string();
    const std::u16string path = PendingCountsPath(state_);
    std::string big;
    while (big.size() < 1380 * 1024) {
        big += "7\t11\tshort@x\n";
    }
    fixtures::WriteFileBytes(file, big);
    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".unreadable"), big);

    fixtures::WriteFileBytes(file, "7\t11\tshort@x\nnot a count\n");
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".damaged"), "not a count\n");
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".unreadable"), big);

    const std::string second = big + "7\t12\tother@x\n";
    fixtures::WriteFileBytes(file, second);
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".unreadable"), big);
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".unreadable.2"), second);
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".damaged"), "not a count\n");
    for (const char* name : {".unreadable", ".unreadable.2", ".damaged"}) {
        struct stat st {};
        ASSERT_EQ(::stat((file + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }

    const std::u16string log = RunLogText();
    EXPECT_EQ(Occurrences(log, u"the file was set aside as " + path + u".unreadable. Messages"), 1)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"the file was set aside as " + path + u".unreadable.2. Messages"),
              1)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"were moved to " + path + u".damaged: 1."), 1) << txt::ToUtf8(log);

    // Once every name is taken the file stays where it is, and that is said.
    for (int n = 3; n <= kSetAsideMaxFiles; ++n) {
        fixtures::WriteFileBytes(file + ".unreadable." + std::to_string(n), "earlier");
    }
    fixtures::WriteFileBytes(file, second);
    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(fixtures::ReadFileBytes(file), second);
    EXPECT_EQ(fixtures::ReadFileBytes(file + ".unreadable"), big);
    EXPECT_TRUE(txt::Contains(RunLogText(), u"and the file cannot be set aside: File exists."))
        << txt::ToUtf8(RunLogText());
}

// Whatever stands at the rewrite's temporary file, the rewrite never opens it and so never
// waits for a reader of a pipe: a leftover file of an interrupted rewrite is replaced;
// anything else is left alone and said, and the counts added stay (adding them again counts
// nothing twice).
TEST_F(PendingCounts, TheRewriteNeverWaitsAtItsTemporaryFile) {
    AddRow(7, u"11", u"short@x");
    AddRow(8, u"21", u"other@x");
    {
        // Connection 8's count stays, so the file is rewritten rather than removed.
        const auto lock = state_.configDatabase.Lock();
        state_.configDatabase.connection().Execute(
            u"CREATE TRIGGER refuse BEFORE UPDATE ON ZARVINDO_EML WHEN OLD.CONID = 8 "
            u"BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    const std::string temp = File().string() + ".new";
    const std::u16string file = PendingCountsPath(state_);
    struct Case {
        const char* name;
        std::function<void()> make;
        bool takenOut;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0); }, false},
        {"a folder", [&] { fs::create_directories(temp); }, false},
        {"a leftover file", [&] { fixtures::WriteFileBytes(temp, "7\t99\told@x\n"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            state_.configDatabase.connection().Execute(
                u"UPDATE ZARVINDO_EML SET RECORDS = 0 WHERE CONID = 7");
        }
        fs::remove_all(File());
        ASSERT_TRUE(Keep(7, u"11", u"short@x"));
        ASSERT_TRUE(Keep(8, u"21", u"other@x"));
        c.make();
        MarkLog();
        auto applied =
            std::async(std::launch::async, [&] { return ApplyPendingCounts(state_, 7); });
        if (applied.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Lets a writer that waits for a reader go, so that the test can end.
            const int reader = ::open(temp.c_str(), O_RDONLY | O_NONBLOCK);
            applied.wait();
            ::close(reader);
            ADD_FAILURE() << "the rewrite waited at " << temp;
        }
        EXPECT_TRUE(applied.get());
        EXPECT_EQ(Records(), (std::vector<int>{1, 0}));
        const std::u16string log = RunLogText();
        if (c.takenOut) {
            EXPECT_EQ(fixtures::ReadFileBytes(File()), "8\t21\tother@x\n");
            EXPECT_FALSE(fs::exists(temp));
        } else {
            EXPECT_EQ(fixtures::ReadFileBytes(File()), "7\t11\tshort@x\n8\t21\tother@x\n");
            EXPECT_TRUE(fs::exists(fs::symlink_status(temp)));
            EXPECT_TRUE(txt::Contains(log, u"ERROR: The counts added could not be taken out of " +
                                               file + u": something that is not a file stands at " +
                                               file + u".new."))
                << txt::ToUtf8(log);
        }
        fs::remove_all(temp);
    }
}

// An open that fails for a passing reason (here: no descriptor left) ends the session and
// leaves the file as it is: neither set aside nor forgotten.
TEST_F(PendingCounts, APassingOpenFailureEndsTheSession) {
    AddRow(7, u"11", u"short@x");
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    const std::string before = fixtures::ReadFileBytes(File());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const bool ran = ApplyPendingCounts(state_, 7);
        ::_exit(ran ? 0 : state_.configLocked ? 2 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the session ends";
    EXPECT_EQ(fixtures::ReadFileBytes(File()), before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(File().string() + ".damaged")));
    EXPECT_EQ(Records(), std::vector<int>{0});
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), std::vector<int>{1});
}

// Another program holds zarvindo.db when a written message is to be counted: the count is
// kept within a short wait, long before the lock wait ends, and still added to the history
// when the lock goes within that wait; the kept one then counts nothing more.
TEST_F(PendingCounts, ACountIsKeptSoonWhileTheHistoryIsHeld) {
    state_.configLockWaitSec = 20;
    state_.configConnectString =
        MakeConfigConnectString(state_.accessDriverName, state_.dataFolder, false, 20).value();
    state_.configDatabase.Close();
    AddRow(7, u"11", u"short@x");
    std::promise<void> holding;
    double keptAfter = -1;
    std::thread other([&] {
        odbc::Connection writer;
        writer.Connect(state_.configConnectString);
        std::optional<odbc::Transaction> writing;
        writing.emplace(writer);
        writer.Execute(u"UPDATE \"ZARVINDO_ACCOUNTS\" SET \"MAXMSG\" = \"MAXMSG\"");
        const auto start = std::chrono::steady_clock::now();
        holding.set_value();
        while (!fs::exists(File()) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        keptAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writing.reset();
    });
    holding.get_future().wait();
    ConnectionValues connection;
    connection.id = 7;
    CountWrittenMessage(state_, connection, {u"11", u"short@x", {}}, u" { suffix }");
    other.join();
    EXPECT_LT(keptAfter, 10.0);
    EXPECT_FALSE(state_.configLocked);
    EXPECT_EQ(Records(), std::vector<int>{1});
    std::u16string log = RunLogText();
    EXPECT_EQ(Occurrences(log, u"The count is kept in " + PendingCountsPath(state_)), 1)
        << txt::ToUtf8(log);
    EXPECT_FALSE(txt::Contains(log, u"could not be updated")) << txt::ToUtf8(log);

    MarkLog();
    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), std::vector<int>{1});
    EXPECT_FALSE(fs::exists(File()));
    log = RunLogText();
    EXPECT_TRUE(txt::Contains(log, u"whose history row was counted already or is gone: 1."))
        << txt::ToUtf8(log);
}

}  // namespace
}  // namespace mailtest
