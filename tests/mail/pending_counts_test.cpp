// Counts the message history could not take when their rows were written: kept in a file,
// added before the history is read again, once; a damaged file stops nothing.
#include "mail/pending_counts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/config/config_setup.h"
#include "mail/message_history.h"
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
    AddRow(7, u"11", u"short@x");              // matched with its MUID
    AddRow(7, u"11", u"short@x");              // the newer of the two
    AddRow(7, u"12", u"order1@shop.example");  // matched on its Message-ID alone
    AddRow(8, u"12", u"order1@shop.example");  // another connection
    AddRow(7, u"13", u"short@x");              // another MUID
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    ASSERT_TRUE(Keep(7, u"99", u"order1@shop.example"));
    ASSERT_TRUE(Keep(7, u"5", u"gone@nowhere.example"));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(ApplyPendingCounts(state_, 7));
    EXPECT_EQ(Records(), (std::vector<int>{0, 1, 1, 0, 0}));
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(ApplyPendingCounts(state_, 7)) << "no file: nothing to do";

    // A count added a second time (the file could not be rewritten, or a crash came first)
    // counts nothing more.
    ASSERT_TRUE(Keep(7, u"11", u"short@x"));
    EXPECT_TRUE(ApplyPendingCounts(state_, 8));
    EXPECT_EQ(Records(), (std::vector<int>{0, 1, 1, 0, 0}));

    const std::u16string log = RunLogText();
    const std::u16string file = PendingCountsPath(state_);
    EXPECT_EQ(Occurrences(log, u"The count is kept in " + file +
                                   u" and added to the message history before the history is "
                                   u"read again. { suffix }"),
              4)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + file + u" added to the message history: 2."), 1)
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + file +
                                   u" whose history row was counted already or is gone: 1."),
              2)
        << txt::ToUtf8(log);
}

TEST_F(PendingCounts, ADamagedFileStopsNothing) {
    AddRow(7, u"11", u"short@x");
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        int records;          // RECORDS of the row afterwards
        const char* damaged;  // what "<file>.damaged" holds then; null: the file moved there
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
         0, nullptr, "cannot be read (larger than 1048576 bytes); the file was set aside"},
        {"a folder in its place", [](const fs::path& f) { fs::create_directories(f / "sub"); }, 0,
         nullptr, "cannot be read (it is not a file); the file was set aside"},
        {"a link to another file",
         [](const fs::path& f) {
             fixtures::WriteFileBytes(f.string() + ".other", "7\t11\tshort@x\n");
             fs::create_symlink(f.string() + ".other", f);
         },
         0, nullptr,
         "cannot be read (Too many levels of symbolic links); the file was set aside"},
    };
    const std::u16string file = PendingCountsPath(state_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            state_.configDatabase.connection().Execute(u"UPDATE ZARVINDO_EML SET RECORDS = 0");
        }
        fs::remove_all(File().string() + ".damaged");
        MarkLog();
        c.make(File());
        EXPECT_TRUE(ApplyPendingCounts(state_, 7));
        EXPECT_EQ(Records(), std::vector<int>{c.records});
        EXPECT_FALSE(fs::exists(fs::symlink_status(File())));
        const fs::path aside = File().string() + ".damaged";
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside)));
        if (c.damaged != nullptr) {
            EXPECT_EQ(fixtures::ReadFileBytes(aside), c.damaged);
            struct stat st {};
            ASSERT_EQ(::stat(aside.c_str(), &st), 0);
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

}  // namespace
}  // namespace mailtest
