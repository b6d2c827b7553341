// A message history that cannot be read in the middle of a run: no message already
// written gets a second row, and the log says why. A configuration database that another
// program keeps locked: the wait for it is bounded, and the session ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/accounts_recordset.h"
#include "core/config/config_recordset.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/texts/ui_text.h"
#include "extract/process_message.h"
#include "mail/imap_retrieval.h"
#include "mail/message_store.h"
#include "mail/pending_counts.h"
#include "mail/run_records.h"
#include "platform/ini/ini_file.h"
#include "platform/mailkit/email.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/odbc/transaction.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

class RunHistoryFailures : public MailRunTest {
  protected:
    // One IMAP session of the connection, as a run does it, with `process` in place of
    // the row writer.
    void Session(int connectionId, int accountId, const ProcessMessageFn& process) {
        CZARVINDO_CONNECTS connection(state_.configDatabase);
        ASSERT_TRUE(OpenById(connection, connectionId));
        CZARVINDO_ACCOUNTS account(state_.configDatabase);
        ASSERT_TRUE(OpenById(account, accountId));
        const ConnectionValues c = ReadConnectionValues(state_, connection);
        const AccountValues a = ReadAccountValues(state_, account);
        connection.Close();
        account.Close();
        FetchImapMessages(state_, c, a, process);
    }

    void RenameHistory(const std::u16string& from, const std::u16string& to) {
        const auto lock = state_.configDatabase.Lock();
        state_.configDatabase.connection().Execute(u"ALTER TABLE " + from + u" RENAME TO " + to);
    }
};

TEST_F(RunHistoryFailures, UnreadableHistoryWritesNoSecondRow) {
    const auto box = NewMailbox();
    for (const int order : {401, 402, 403}) {
        Drop(box, order);
    }
    const std::u16string target = SqliteTarget();
    const int accountId = AddAccount(box, runsetup::kImapTls);
    const int id = AddConnection(Orders(accountId, target));
    CZARVINDO_CONNECTS row(state_.configDatabase);
    ASSERT_TRUE(OpenById(row, id));
    const auto isFirst = [](const mailkit::Email& m) {
        return txt::Contains(m.MessageId(), u"order-401@");
    };

    // First session: order 401 fails to be written; 402 and 403 are written.
    Session(id, accountId, [&](const mailkit::Email& m, const std::u16string& eml) {
        return !isFirst(m) && ProcessMessage(row, m, state_, eml);
    });
    ASSERT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"402", u"403"}));

    // Second session: 401 is tried again; once it is written the history cannot be read.
    Session(id, accountId, [&](const mailkit::Email& m, const std::u16string& eml) {
        const bool written = ProcessMessage(row, m, state_, eml);
        if (isFirst(m)) {
            RenameHistory(u"ZARVINDO_EML", u"HISTORY_AWAY");
        }
        return written;
    });
    RenameHistory(u"HISTORY_AWAY", u"ZARVINDO_EML");
    EXPECT_EQ(TargetColumn(target, u"order_no"),
              (std::vector<std::u16string>{u"402", u"403", u"401"}));
    const std::u16string log = RunLogText();
    EXPECT_EQ(Occurrences(log, u"ERROR: The message history could not be read"), 2)
        << txt::ToUtf8(log);
    for (const int order : {402, 403}) {
        EXPECT_TRUE(txt::Contains(log, txt::Format(u"could not be read; the message stays on the "
                                                   u"server until the next run. { %s \"Web Shop\" "
                                                   u"<shop@shop.example> %s Order %d }",
                                                   UiText(1429), UiText(1430), order)))
            << order;
    }
    // The count of 401 found no history to count.
    EXPECT_TRUE(txt::Contains(log, u"ERROR: The message history could not be updated."));
}

// Another program holds a write transaction on zarvindo.db from the first message on, that
// is between the history row of order 501 and its count: the session waits for it once, at
// most the lock wait, says so and ends; what it did not get to stays on the server. The
// count is kept, so that the next session, the lock gone, writes every order exactly once,
// whether written messages are deleted or left on the server.
TEST_F(RunHistoryFailures, ConfigurationDatabaseLockedDuringASession) {
    state_.configLockWaitSec = 2;
    state_.configConnectString =
        MakeConfigConnectString(state_.accessDriverName, state_.dataFolder, false, 2).value();
    state_.configDatabase.Close();
    ASSERT_TRUE(OpenConfigDatabase(state_));
    const std::u16string kept = u"The count is kept in " + PendingCountsPath(state_);
    for (const int oldMsg : {1, 0}) {
        SCOPED_TRACE(oldMsg == 1 ? "delete" : "leave");
        MarkLog();
        const auto box = NewMailbox();
        for (const int order : {501, 502, 503}) {
            Drop(box, order);
        }
        const std::u16string target = SqliteTarget(oldMsg == 1 ? "delete.db" : "leave.db");
        const int accountId = AddAccount(box, runsetup::kImapTls);
        auto spec = Orders(accountId, target);
        spec.oldMsg = oldMsg;
        const int id = AddConnection(spec);
        CZARVINDO_CONNECTS row(state_.configDatabase);
        ASSERT_TRUE(OpenById(row, id));
        CZARVINDO_ACCOUNTS account(state_.configDatabase);
        ASSERT_TRUE(OpenById(account, accountId));
        const ConnectionValues c = ReadConnectionValues(state_, row);
        const AccountValues a = ReadAccountValues(state_, account);
        account.Close();

        odbc::Connection other;
        other.Connect(state_.configConnectString);
        std::optional<odbc::Transaction> writing;
        state_.configLocked = false;
        const auto start = std::chrono::steady_clock::now();
        const bool ran = FetchImapMessages(
            state_, c, a, [&](const mailkit::Email& m, const std::u16string& eml) {
                const bool written = ProcessMessage(row, m, state_, eml);
                if (!writing) {
                    writing.emplace(other);
                    other.Execute(u"UPDATE \"ZARVINDO_ACCOUNTS\" SET \"MAXMSG\" = \"MAXMSG\"");
                }
                return written;
            });
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writing.reset();
        std::u16string log = RunLogText();
        EXPECT_FALSE(ran);
        EXPECT_LT(took, 20.0) << txt::ToUtf8(log);
        EXPECT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"501"}));
        EXPECT_EQ(Occurrences(log, u"ERROR: The message history could not be updated."), 1)
            << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, kept), 1) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, std::u16string(kConfigLocked)), 1) << txt::ToUtf8(log);
        EXPECT_EQ(ImapCount(box), oldMsg == 1 ? 2 : 3) << "502 and 503 stay on the server";

        // The next session adds the count before it reads the history.
        MarkLog();
        state_.configLocked = false;
        EXPECT_TRUE(FetchImapMessages(state_, c, a,
                                      [&](const mailkit::Email& m, const std::u16string& eml) {
                                          return ProcessMessage(row, m, state_, eml);
                                      }));
        log = RunLogText();
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  (std::vector<std::u16string>{u"501", u"502", u"503"}))
            << txt::ToUtf8(log);
        EXPECT_TRUE(txt::StartsWith(log, u"Counts kept in " + PendingCountsPath(state_) +
                                             u" added to the message history: 1.\n"))
            << txt::ToUtf8(log);
        EXPECT_FALSE(std::filesystem::exists(txt::ToUtf8(PendingCountsPath(state_))));
        EXPECT_EQ(ImapCount(box), oldMsg == 1 ? 0 : 3);
    }
}

// A whole run while another program keeps zarvindo.db locked: it ends within the lock wait,
// exit 5, with one line that says why and every message still on the server; the next
// run, the lock gone, writes them all.
TEST_F(RunHistoryFailures, ARunAgainstALockedConfigurationDatabase) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"CONFIGLOCKWAIT", u"3"));
    const auto box = NewMailbox();
    const auto popBox = NewMailbox();
    for (const int order : {601, 602, 603}) {
        Drop(box, order);
        Drop(popBox, order + 10);
    }
    const std::u16string target = SqliteTarget();
    auto spec = Orders(AddAccount(box, runsetup::kImapTls), target);
    spec.name = u"A IMAP";
    spec.oldMsg = 1;
    AddConnection(spec);
    spec = Orders(AddAccount(popBox, runsetup::kPop3Tls), target);
    spec.name = u"B POP3";
    spec.oldMsg = 1;
    AddConnection(spec);
    const std::u16string configDatabase = state_.configConnectString;
    state_.configDatabase.Close();
    std::vector<std::string> env = data_->Environment();
    env.push_back("XDG_RUNTIME_DIR=" + dir_->path().string());
    const std::string program = txt::ToUtf8(ProgramPath());
    {
        odbc::Connection other;
        other.Connect(configDatabase);
        odbc::Transaction writing(other);
        other.Execute(u"UPDATE \"ZARVINDO_ACCOUNTS\" SET \"MAXMSG\" = \"MAXMSG\"");
        const auto r = runsetup::RunChild(program, {"/silent"}, env);
        const std::u16string log = RunLogText();
        EXPECT_EQ(r.exitCode, 5) << r.output;
        // Each of the two connections waits once.
        EXPECT_LT(r.seconds, 2 * 3.0 + 15.0) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, std::u16string(kConfigLocked)), 2) << txt::ToUtf8(log);
        EXPECT_EQ(TargetCount(target), 0);
        EXPECT_EQ(ImapCount(box), 3);
        EXPECT_EQ(ImapCount(popBox), 3);
    }
    const auto r = runsetup::RunChild(program, {"/silent"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(TargetColumn(target, u"order_no"),
              (std::vector<std::u16string>{u"601", u"602", u"603", u"611", u"612", u"613"}));
    EXPECT_EQ(ImapCount(box), 0);
    EXPECT_EQ(ImapCount(popBox), 0);
}

// Whole runs of the program, the written messages left on the server: another program
// takes zarvindo.db between the history row of the first message and its count. That run
// ends 5 and keeps the count; the next one adds it and writes every order exactly once.
TEST_F(RunHistoryFailures, ACountLostToALockIsKeptForTheNextRun) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"CONFIGLOCKWAIT", u"2"));
    const std::string program = txt::ToUtf8(ProgramPath());
    const std::u16string pending = PendingCountsPath(state_);
    struct Case {
        const char* name;
        int serverType;
        int first;  // order numbers first..first+2
    } cases[] = {{"IMAP", runsetup::kImapTls, 701}, {"POP3", runsetup::kPop3Tls, 711}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const auto lock = state_.configDatabase.Lock();
            ASSERT_TRUE(OpenConfigDatabase(state_));
        }
        const auto box = NewMailbox();
        for (int order = c.first; order < c.first + 3; ++order) {
            Drop(box, order);
        }
        const std::u16string target = SqliteTarget(std::string(c.name) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.oldMsg = 0;
        const int id = AddConnection(spec);
        const std::u16string configDatabase = state_.configConnectString;
        state_.configDatabase.Close();
        const std::string conid = "/conid=" + std::to_string(id);
        MarkLog();
        {
            // The target is held first, so that the run waits with the history row of its
            // first message added and the message's row not yet written.
            odbc::Connection targetWriter;
            targetWriter.Connect(target);
            std::optional<odbc::Transaction> holdingTarget;
            holdingTarget.emplace(targetWriter);
            targetWriter.Execute(u"INSERT INTO orders (order_no) VALUES ('other')");
            runsetup::Child run(program, {"/silent", conid}, Env());

            odbc::Connection configWriter;
            configWriter.Connect(configDatabase);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            std::int64_t rows = 0;
            while (rows == 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                odbc::Statement st(configWriter);
                st.ExecDirect(
                    txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d", id));
                rows = st.Fetch() ? st.GetInt(1).value_or(0) : 0;
            }
            ASSERT_EQ(rows, 1) << txt::ToUtf8(RunLogText());
            odbc::Transaction holdingConfig(configWriter);
            configWriter.Execute(u"UPDATE \"ZARVINDO_ACCOUNTS\" SET \"MAXMSG\" = \"MAXMSG\"");
            holdingTarget.reset();
            const auto r = run.Wait();
            EXPECT_EQ(r.exitCode, 5) << r.output;
        }
        std::u16string log = RunLogText();
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  std::vector<std::u16string>{txt::Format(u"%d", c.first)})
            << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"The count is kept in " + pending), 1) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, std::u16string(kConfigLocked)), 1) << txt::ToUtf8(log);
        EXPECT_TRUE(std::filesystem::exists(txt::ToUtf8(pending)));

        MarkLog();
        const auto r = runsetup::RunChild(program, {"/silent", conid}, Env());
        log = RunLogText();
        EXPECT_EQ(r.exitCode, 0) << r.output << txt::ToUtf8(log);
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  (std::vector<std::u16string>{txt::Format(u"%d", c.first),
                                               txt::Format(u"%d", c.first + 1),
                                               txt::Format(u"%d", c.first + 2)}))
            << txt::ToUtf8(log);
        EXPECT_EQ(
            Occurrences(log, u"Counts kept in " + pending + u" added to the message history: 1."),
            1)
            << txt::ToUtf8(log);
        EXPECT_FALSE(std::filesystem::exists(txt::ToUtf8(pending)));
        EXPECT_EQ(ImapCount(box), 3) << "left on the server";
    }
}

// A whole run killed while it waits for another program's lock on zarvindo.db, after the
// history row of its first message and before its count: the count is kept within a short
// wait, long before the lock wait ends, so the next run writes every order exactly once.
TEST_F(RunHistoryFailures, AKillWhileTheHistoryIsHeldWritesNothingTwice) {
    ASSERT_TRUE(ini::WriteString(state_.settingsFile, u"CONFIG", u"CONFIGLOCKWAIT", u"60"));
    const std::string program = txt::ToUtf8(ProgramPath());
    const std::u16string kept = u"The count is kept in " + PendingCountsPath(state_);
    const auto box = NewMailbox();
    for (const int order : {721, 722, 723}) {
        Drop(box, order);
    }
    const std::u16string target = SqliteTarget();
    auto spec = Orders(AddAccount(box, runsetup::kImapTls), target);
    spec.oldMsg = 0;
    const int id = AddConnection(spec);
    const std::u16string configDatabase = state_.configConnectString;
    state_.configDatabase.Close();
    const std::string conid = "/conid=" + std::to_string(id);
    MarkLog();
    {
        // The target is held first, so that the run waits with the history row of its first
        // message added and the message's row not yet written.
        odbc::Connection targetWriter;
        targetWriter.Connect(target);
        std::optional<odbc::Transaction> holdingTarget;
        holdingTarget.emplace(targetWriter);
        targetWriter.Execute(u"INSERT INTO orders (order_no) VALUES ('other')");
        runsetup::Child run(program, {"/silent", conid}, Env());

        odbc::Connection configWriter;
        configWriter.Connect(configDatabase);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::int64_t rows = 0;
        while (rows == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            odbc::Statement st(configWriter);
            st.ExecDirect(txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d", id));
            rows = st.Fetch() ? st.GetInt(1).value_or(0) : 0;
        }
        ASSERT_EQ(rows, 1) << txt::ToUtf8(RunLogText());
        odbc::Transaction holdingConfig(configWriter);
        configWriter.Execute(u"UPDATE \"ZARVINDO_ACCOUNTS\" SET \"MAXMSG\" = \"MAXMSG\"");
        holdingTarget.reset();
        // Far less than the lock wait (about 60 s).
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!txt::Contains(RunLogText(), kept) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(txt::Contains(RunLogText(), kept)) << txt::ToUtf8(RunLogText());
        run.Signal(SIGKILL);
        EXPECT_EQ(run.Wait().signal, SIGKILL);
    }
    EXPECT_EQ(TargetColumn(target, u"order_no"), std::vector<std::u16string>{u"721"});

    MarkLog();
    const auto r = runsetup::RunChild(program, {"/silent", conid}, Env());
    const std::u16string log = RunLogText();
    EXPECT_EQ(r.exitCode, 0) << r.output << txt::ToUtf8(log);
    EXPECT_EQ(TargetColumn(target, u"order_no"),
              (std::vector<std::u16string>{u"721", u"722", u"723"}))
        << txt::ToUtf8(log);
    EXPECT_EQ(Occurrences(log, u"Counts kept in " + PendingCountsPath(state_) +
                                   u" added to the message history: 1."),
              1)
        << txt::ToUtf8(log);
}

// Whole runs with the file of kept counts as crashes and odd hands leave it: its good counts
// are added and no message is written twice; damaged lines, a cut last line among them, go
// to the end of the .damaged file, run after run, never over what it held; something that is
// not a file at the rewrite's temporary file neither holds the run up nor is touched, and
// the log says why the counts added stay in the file.
TEST_F(RunHistoryFailures, KeptCountsFilesInWholeRuns) {
    const std::string program = txt::ToUtf8(ProgramPath());
    const std::u16string pendingPath = PendingCountsPath(state_);
    const std::string pending = txt::ToUtf8(pendingPath);
    const std::string damaged = pending + ".damaged";
    const std::string temp = pending + ".new";
    const auto box = NewMailbox();
    for (const int order : {801, 802, 803}) {
        Drop(box, order);
    }
    const std::u16string target = SqliteTarget();
    auto spec = Orders(AddAccount(box, runsetup::kImapTls), target);
    spec.oldMsg = 0;
    const int id = AddConnection(spec);
    const std::string conid = "/conid=" + std::to_string(id);
    const std::vector<std::u16string> orders{u"801", u"802", u"803"};
    state_.configDatabase.Close();
    auto r = runsetup::RunChild(program, {"/silent", conid}, Env());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(TargetColumn(target, u"order_no"), orders);

    // The history row of the order as if its count had been lost; its kept count's line.
    const auto lostCount = [&](int order) {
        const auto lock = state_.configDatabase.Lock();
        EXPECT_TRUE(OpenConfigDatabase(state_));
        odbc::Connection& db = state_.configDatabase.connection();
        const std::u16string where =
            txt::Format(u" WHERE CONID = %d AND SUBJECT LIKE '%%Order %d%%'", id, order);
        db.Execute(u"UPDATE ZARVINDO_EML SET RECORDS = 0" + where);
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT MUID, MSGID FROM ZARVINDO_EML" + where);
        EXPECT_TRUE(st.Fetch());
        const std::string line = std::to_string(id) + '\t' + txt::ToUtf8(st.GetText(1).value()) +
                                 '\t' + txt::ToUtf8(st.GetText(2).value()) + '\n';
        st.CloseCursor();
        state_.configDatabase.Close();
        return line;
    };
    const auto wholeRun = [&] {
        MarkLog();
        r = runsetup::RunChild(program, {"/silent", conid}, Env(), std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 0) << r.output << txt::ToUtf8(RunLogText());
        EXPECT_EQ(TargetColumn(target, u"order_no"), orders) << txt::ToUtf8(RunLogText());
        return RunLogText();
    };

    fixtures::WriteFileBytes(damaged, "earlier\n");
    fixtures::WriteFileBytes(pending, lostCount(802) + "junk one\n" + std::to_string(id) + "\t9");
    std::u16string log = wholeRun();
    EXPECT_FALSE(std::filesystem::exists(pending));
    const std::string first = "earlier\njunk one\n" + std::to_string(id) + "\t9 (cut short)\n";
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), first);
    EXPECT_TRUE(
        txt::Contains(log, u"Counts kept in " + pendingPath + u" added to the message history: 1."))
        << txt::ToUtf8(log);
    EXPECT_TRUE(txt::Contains(log, u"ERROR: Damaged lines in " + pendingPath + u" were moved to " +
                                       pendingPath + u".damaged: 2."))
        << txt::ToUtf8(log);

    fixtures::WriteFileBytes(pending, lostCount(803) + "junk two\n");
    log = wholeRun();
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), first + "junk two\n");
    struct stat st {};
    ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A count the history refuses stays, so the file is rewritten, with a pipe in the way.
    {
        const auto lock = state_.configDatabase.Lock();
        ASSERT_TRUE(OpenConfigDatabase(state_));
        state_.configDatabase.connection().Execute(
            u"CREATE TRIGGER refuse BEFORE UPDATE ON ZARVINDO_EML WHEN NEW.CONID = 999 "
            u"BEGIN SELECT RAISE(ABORT, 'no'); END");
        state_.configDatabase.connection().Execute(
            u"INSERT INTO ZARVINDO_EML (CONID, ACCID, RECORDS, MUID, MSGID) "
            u"VALUES (999, 1, 0, '1', 'refused@x')");
    }
    const std::string counts = lostCount(801) + "999\t1\trefused@x\n";
    fixtures::WriteFileBytes(pending, counts);
    ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
    log = wholeRun();
    EXPECT_EQ(r.signal, 0) << "the run waited at the pipe";
    EXPECT_EQ(fixtures::ReadFileBytes(pending), counts);
    EXPECT_TRUE(std::filesystem::is_fifo(temp));
    EXPECT_TRUE(txt::Contains(log, u"ERROR: The counts added could not be taken out of " +
                                       pendingPath + u": something that is not a file stands at " +
                                       pendingPath + u".new."))
        << txt::ToUtf8(log);
    std::filesystem::remove(temp);
    log = wholeRun();
    EXPECT_EQ(fixtures::ReadFileBytes(pending), "999\t1\trefused@x\n");
    EXPECT_TRUE(txt::Contains(log, u"whose history row was counted already or is gone: 1."))
        << txt::ToUtf8(log);
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), first + "junk two\n");

    // A file beyond the bound (1.38 MB) is set aside whole under a name of its own, and the
    // damaged line of a later run goes to the file of damaged lines, not to it.
    std::string big;
    while (big.size() < 1380 * 1024) {
        big += "999\t1\trefused@x\n";
    }
    fixtures::WriteFileBytes(pending, big);
    log = wholeRun();
    const std::string aside = pending + ".unreadable";
    EXPECT_EQ(fixtures::ReadFileBytes(aside), big);
    EXPECT_TRUE(txt::Contains(log, u"the file was set aside as " + pendingPath + u".unreadable."))
        << txt::ToUtf8(log);
    fixtures::WriteFileBytes(pending, "junk three\n");
    log = wholeRun();
    EXPECT_EQ(fixtures::ReadFileBytes(damaged), first + "junk two\njunk three\n");
    EXPECT_EQ(fixtures::ReadFileBytes(aside), big);
    EXPECT_TRUE(txt::Contains(log, u"were moved to " + pendingPath + u".damaged: 1."))
        << txt::ToUtf8(log);
    EXPECT_FALSE(txt::Contains(log, u".unreadable")) << txt::ToUtf8(log);
}

}  // namespace
}  // namespace mailtest
