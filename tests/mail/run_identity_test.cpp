// Message identities in whole runs of the program against the real Dovecot: Message-IDs
// that differ only in characters beyond letters, digits, "@" and "." are different
// messages, and a history written in the earlier form of the identity (those characters
// only) still keeps its own messages, and only those, from being written twice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/config/config_setup.h"
#include "core/texts/ui_text.h"
#include "mail/pending_counts.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/mail/run_fixture.h"
#include "tests/runsetup/child_process.h"

namespace mailtest {
namespace {

class RunIdentity : public MailRunTest {
  protected:
    // One unattended run of the connection by the program; its log.
    std::u16string WholeRun(int connectionId) {
        state_.configDatabase.Close();
        MarkLog();
        const auto r = runsetup::RunChild(txt::ToUtf8(ProgramPath()),
                                          {"/silent", "/conid=" + std::to_string(connectionId)},
                                          Env(), std::chrono::seconds(120));
        const std::u16string log = RunLogText();
        EXPECT_EQ(r.exitCode, 0) << r.output << txt::ToUtf8(log);
        const auto lock = state_.configDatabase.Lock();
        EXPECT_TRUE(OpenConfigDatabase(state_));
        return log;
    }
    std::vector<std::u16string> Ids(const fixtures::MailAccount& box,
                                    const std::u16string& folder) {
        std::vector<std::u16string> ids;
        for (const auto& m : ImapMessages(box, folder)) {
            ids.push_back(m.messageId);
        }
        return ids;
    }
    // The server identity of each message in INBOX as the history keeps it, by Message-ID:
    // the UID over IMAP, the UIDL over POP3 (the fixture's format: UID and UIDVALIDITY in
    // hex; UIDVALIDITY is 1 after SetNextUid).
    std::map<std::u16string, std::u16string> Muids(const fixtures::MailAccount& box,
                                                   int serverType) {
        std::map<std::u16string, std::u16string> muids;
        for (const auto& m : ImapMessages(box)) {
            char text[32];
            std::snprintf(text, sizeof text, serverType == runsetup::kPop3 ? "%08X00000001" : "%u",
                          m.uid);
            muids[m.messageId] = txt::FromUtf8(text);
        }
        return muids;
    }
    // The server numbers INBOX anew: its index and UID list are dropped, the messages come
    // back with UIDVALIDITY 1 and UIDs from 50 on.
    void RenumberInbox(const fixtures::MailAccount& box) {
        for (const auto& e : std::filesystem::directory_iterator(box.maildir)) {
            if (e.path().filename().string().rfind("dovecot", 0) == 0) {
                std::filesystem::remove(e.path());
            }
        }
        Server().SetNextUid(box, 50);
    }
    void ConfigExecute(const std::u16string& sql) {
        const auto lock = state_.configDatabase.Lock();
        state_.configDatabase.connection().Execute(sql);
    }
};

// In one run, each of the three orders gets its row, in delete and move mode and over
// POP3; the next run finds each written.
TEST_F(RunIdentity, MessageIdsThatDifferOnlyInDroppedCharactersAreThreeMessages) {
    const std::vector<std::string> ids = {"<inv-1-11@shop.example>", "<inv-11-1@shop.example>",
                                          "<inv_1+11@shop.example>"};
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
    } cases[] = {
        {"IMAP delete", runsetup::kImap, 1},
        {"IMAP move", runsetup::kImap, 2},
        {"IMAP leave", runsetup::kImap, 0},
        {"POP3 delete", runsetup::kPop3, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = NewMailbox();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            runsetup::MailOptions options;
            options.messageId = ids[i];
            Drop(box, 4101 + static_cast<int>(i), options);
        }
        const std::u16string target = SqliteTarget("three" + std::to_string(++n) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);

        std::u16string log = WholeRun(id);
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  (std::vector<std::u16string>{u"4101", u"4102", u"4103"}))
            << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"same identity earlier in this run"), 0) << txt::ToUtf8(log);
        EXPECT_EQ(ConfigCount(txt::Format(
                      u"SELECT COUNT(DISTINCT MSGID) FROM ZARVINDO_EML WHERE CONID = %d AND "
                      u"RECORDS = 1",
                      id)),
                  3);
        if (c.serverType == runsetup::kImap) {
            EXPECT_EQ(ImapCount(box), c.oldMsg == 0 ? 3 : 0);
            if (c.oldMsg == 2) {
                EXPECT_EQ(Ids(box, u"Done").size(), 3u);
            }
        }
        log = WholeRun(id);
        EXPECT_EQ(TargetCount(target), 3) << txt::ToUtf8(log);
    }
}

// Rows as the earlier version wrote them, with the UID or UIDL of their messages: written
// ones, and one whose count it kept in the file of kept counts. None of these messages is
// written again, in delete mode they are removed as written by an earlier run; a message
// the history does not know is written.
TEST_F(RunIdentity, AHistoryInTheEarlierFormWritesNoMessageTwice) {
    struct Case {
        const char* name;
        int serverType;
        int first;
    } cases[] = {{"IMAP", runsetup::kImap, 4201}, {"POP3", runsetup::kPop3, 4211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = NewMailbox();
        Server().SetNextUid(box, 1);
        runsetup::MailOptions dashed;
        dashed.messageId = "<inv-" + std::to_string(c.first + 2) + "-a@shop.example>";
        Drop(box, c.first);
        Drop(box, c.first + 1);
        Drop(box, c.first + 2, dashed);
        Drop(box, c.first + 3);
        const std::u16string target = SqliteTarget("earlier" + std::to_string(c.first) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.oldMsg = 1;
        const int id = AddConnection(spec);
        const auto muids = Muids(box, c.serverType);
        ASSERT_EQ(muids.size(), 4u);
        const auto muidOf = [&](int order) {
            return muids.at(txt::Format(u"<order-%d@shop.example>", order));
        };
        const auto earlierRow = [&](int order, int records, const std::u16string& muid,
                                    const std::string& msgid) {
            ConfigExecute(txt::Format(
                u"INSERT INTO ZARVINDO_EML (CONID, ACCID, RECORDS, SUBJECT, MUID, MSGID) "
                u"VALUES (%d, 0, %d, 'Order %d', '%s', '%s')",
                id, records, order, muid, txt::FromUtf8(msgid)));
        };
        const std::string first = "order" + std::to_string(c.first) + "@shop.example";
        const std::string second = "order" + std::to_string(c.first + 1) + "@shop.example";
        const std::string third = "inv" + std::to_string(c.first + 2) + "a@shop.example";
        earlierRow(c.first, 1, muidOf(c.first), first);
        earlierRow(c.first + 1, 0, muidOf(c.first + 1), second);  // its count kept in the file
        earlierRow(c.first + 2, 1, muids.at(txt::FromUtf8(dashed.messageId)), third);
        fixtures::WriteFileBytes(
            txt::ToUtf8(PendingCountsPath(state_)),
            std::to_string(id) + "\t" + txt::ToUtf8(muidOf(c.first + 1)) + "\t" + second + "\n");
        ::chmod(txt::ToUtf8(PendingCountsPath(state_)).c_str(), 0600);

        std::u16string log = WholeRun(id);
        EXPECT_EQ(TargetColumn(target, u"order_no"),
                  std::vector<std::u16string>{txt::Format(u"%d", c.first + 3)})
            << txt::ToUtf8(log);
        EXPECT_TRUE(txt::Contains(log, u"added to the message history: 1.")) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"Row written by an earlier run, message "), 3)
            << txt::ToUtf8(log);
        if (c.serverType == runsetup::kImap) {
            EXPECT_EQ(ImapCount(box), 0);
        }
        log = WholeRun(id);
        EXPECT_EQ(TargetCount(target), 1) << txt::ToUtf8(log);
    }
}

// The earlier version wrote <inv-7-11@shop.example> and left it on the server; then
// <inv-71-1@shop.example> comes in, whose Message-ID has the same earlier form. The row
// stands only for the message with its UID or UIDL: the new message gets its row before it
// leaves the server, and the old one is not written again. Where the server numbered its
// messages anew since, the old one gets a second row.
TEST_F(RunIdentity, AnEarlierRowStandsOnlyForItsOwnMessage) {
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
        bool renumbered;
    } cases[] = {
        {"IMAP delete", runsetup::kImap, 1, false},
        {"POP3 delete", runsetup::kPop3, 1, false},
        {"IMAP move", runsetup::kImap, 2, false},
        {"IMAP delete, renumbered", runsetup::kImap, 1, true},
        {"POP3 delete, renumbered", runsetup::kPop3, 1, true},
    };
    const std::u16string oldId = u"<inv-7-11@shop.example>";
    const std::u16string newId = u"<inv-71-1@shop.example>";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int first = 4300 + 10 * ++n;
        const auto box = NewMailbox();
        runsetup::MailOptions options;
        options.messageId = txt::ToUtf8(oldId);
        Drop(box, first, options);
        const std::u16string target = SqliteTarget("own" + std::to_string(n) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);  // leaves the messages: OLDMSG 0

        // The earlier version's run: the row it wrote keeps the earlier form.
        std::u16string log = WholeRun(id);
        ASSERT_EQ(TargetCount(target), 1) << txt::ToUtf8(log);
        ConfigExecute(u"UPDATE ZARVINDO_EML SET MSGID = 'inv711@shop.example'");
        if (c.renumbered) {
            RenumberInbox(box);
        }
        options.messageId = txt::ToUtf8(newId);
        Drop(box, first + 1, options);
        ConfigExecute(
            txt::Format(u"UPDATE ZARVINDO_CONNECTS SET OLDMSG = %d WHERE ID = %d", c.oldMsg, id));

        log = WholeRun(id);
        std::vector<std::u16string> orders = TargetColumn(target, u"order_no");
        std::sort(orders.begin(), orders.end());
        std::vector<std::u16string> expected = {txt::Format(u"%d", first),
                                                txt::Format(u"%d", first + 1)};
        if (c.renumbered) {
            expected.insert(expected.begin(), expected.front());
        }
        EXPECT_EQ(orders, expected) << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"Row written by an earlier run"), c.renumbered ? 0 : 1)
            << txt::ToUtf8(log);
        // Each message that left the server did so after its own row.
        EXPECT_EQ(ImapCount(box), 0) << txt::ToUtf8(log);
        const auto keptRows = [&](const std::u16string& form) {
            return ConfigCount(txt::Format(
                u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d AND MSGID = '%s' AND "
                u"RECORDS = 1",
                id, form));
        };
        EXPECT_EQ(keptRows(newId), 1);
        EXPECT_EQ(keptRows(oldId), c.renumbered ? 1 : 0);
        if (c.oldMsg == 2) {
            EXPECT_EQ(Ids(box, u"Done"), (std::vector<std::u16string>{oldId, newId}));
        }

        log = WholeRun(id);
        EXPECT_EQ(TargetCount(target), static_cast<std::int64_t>(expected.size()))
            << txt::ToUtf8(log);
    }
}

}  // namespace
}  // namespace mailtest
