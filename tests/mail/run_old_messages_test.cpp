// What happens on the server to written messages: left, deleted (POP3 at the end of the
// session, IMAP by flag and expunge) or moved to another IMAP folder.
#include <gtest/gtest.h>

#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

class RunOldMessages : public MailRunTest {};

int CountLines(const std::u16string& log, const std::u16string& start) {
    int n = 0;
    std::size_t at = 0;
    const std::u16string needle = u"\n" + start;
    const std::u16string text = u"\n" + log;
    while ((at = text.find(needle, at)) != std::u16string::npos) {
        ++n;
        at += needle.size();
    }
    return n;
}

TEST_F(RunOldMessages, LeaveDeleteMove) {
    const std::u16string moveFolder = u"Bestätigt-Aufträge";
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
        std::u16string oldFolder;
        int leftInInbox;
        int inMoveFolder;  // -1: the folder does not exist
        int flaggedLines;  // #1426 or #1425 lines
        int movedLines;
        bool expunged;
    } cases[] = {
        {"IMAP leave", runsetup::kImapTls, 0, u"", 3, -1, 0, 0, false},
        {"IMAP delete", runsetup::kImapTls, 1, u"", 1, -1, 2, 0, true},
        {"IMAP move", runsetup::kImapStartTls, 2, u" " + moveFolder + u" ", 1, 2, 0, 2, true},
        {"IMAP move to the source folder", runsetup::kImapTls, 2, u"inbox", 3, -1, 0, 0, false},
        {"POP3 leave", runsetup::kPop3, 0, u"", 3, -1, 0, 0, false},
        {"POP3 delete", runsetup::kPop3Tls, 1, u"", 1, -1, 2, 0, false},
        {"POP3 move has no effect", runsetup::kPop3, 2, moveFolder, 3, -1, 0, 0, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = NewMailbox();
        runsetup::MailOptions news;
        news.subject = "Newsletter";
        Drop(box, 701);
        Drop(box, 702, news);
        Drop(box, 703);
        const std::u16string target = SqliteTarget("old" + std::to_string(++n) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.subject = u"Order";
        spec.oldMsg = c.oldMsg;
        spec.oldFolder = c.oldFolder;
        const int id = AddConnection(spec);

        Run(id);
        const std::u16string log = RunLogText();
        EXPECT_EQ(TargetCount(target), 2) << txt::ToUtf8(log);
        EXPECT_EQ(ImapCount(box), c.leftInInbox);
        EXPECT_EQ(ImapCount(box, moveFolder), c.inMoveFolder);
        const bool imap = c.serverType <= runsetup::kImapStartTls;
        EXPECT_EQ(CountLines(log, UiText(imap ? 1426 : 1425)), c.flaggedLines) << txt::ToUtf8(log);
        EXPECT_EQ(CountLines(log, UiText(1427) + u" " + moveFolder + u" {"), c.movedLines);
        EXPECT_EQ(CountLines(log, UiText(1413)), c.expunged ? 1 : 0);
        EXPECT_EQ(CountLines(log, UiText(1409) + u" " + moveFolder), c.movedLines > 0 ? 1 : 0);
        if (!imap && c.oldMsg == 1) {
            EXPECT_EQ(CountLines(log, txt::Format(UiText(1438), 2)), 1);
        }
        if (c.oldMsg == 2 && c.oldFolder == u"inbox") {
            EXPECT_TRUE(txt::Contains(log, u"The move folder is the source folder"))
                << txt::ToUtf8(log);
        }

        // The second session finds the move folder and writes nothing new.
        Run(id);
        EXPECT_EQ(TargetCount(target), 2);
        EXPECT_EQ(CountLines(RunLogText(), UiText(1409)), 0);
    }
}

// A message the history counts as written whose delete or move never happened (the run
// that wrote it lost its connection, or the connection was switched to delete later): the
// next run removes it from the folder as the connection says, without writing it again.
TEST_F(RunOldMessages, MessageWrittenEarlierIsRemovedByTheNextRun) {
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
        int inMoveFolder;  // -1: no move folder
    } cases[] = {
        {"IMAP delete", runsetup::kImapTls, 1, -1},
        {"IMAP move", runsetup::kImap, 2, 2},
        {"POP3 delete", runsetup::kPop3, 1, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = NewMailbox();
        Drop(box, 801);
        Drop(box, 802);
        const std::u16string target = SqliteTarget("earlier" + std::to_string(++n) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.oldFolder = u"Done";
        const int id = AddConnection(spec);  // leaves the messages: OLDMSG 0
        Run(id);
        ASSERT_EQ(TargetCount(target), 2) << txt::ToUtf8(RunLogText());
        ASSERT_EQ(ImapCount(box), 2);
        {
            const auto lock = state_.configDatabase.Lock();
            state_.configDatabase.connection().Execute(txt::Format(
                u"UPDATE ZARVINDO_CONNECTS SET OLDMSG = %d WHERE ID = %d", c.oldMsg, id));
        }

        Run(id);
        EXPECT_EQ(TargetCount(target), 2) << "written again\n" << txt::ToUtf8(RunLogText());
        EXPECT_EQ(ImapCount(box), 0) << txt::ToUtf8(RunLogText());
        EXPECT_EQ(ImapCount(box, u"Done"), c.inMoveFolder);
        EXPECT_EQ(Occurrences(RunLogText(), u"Row written by an earlier run"), 2)
            << txt::ToUtf8(RunLogText());
        EXPECT_EQ(state_.runFailures, 0);
    }
}

}  // namespace
}  // namespace mailtest
