// Which messages a run takes: the connection's filter lists, the identity rule of the
// message history, the Deleted flag and the IMAP folder.
#include <gtest/gtest.h>

#include "core/texts/ui_text.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

using runsetup::MailOptions;

class RunSelection : public MailRunTest {};

TEST_F(RunSelection, FiltersIdentityAndDeletedFlag) {
    // Each pass builds its own mailbox, target file and connection, so the IMAP and POP3 results
    // stay apart. Only the Deleted flag differs between the two passes.
    for (const int serverType : {runsetup::kImapTls, runsetup::kPop3}) {
        const bool imap = serverType == runsetup::kImapTls;
        SCOPED_TRACE(imap ? "IMAP" : "POP3");
        const auto box = NewMailbox();
        MailOptions other;
        other.from = "Other <other@elsewhere.example>";
        MailOptions ignored;
        ignored.subject = "Order 303 TEST";
        MailOptions newsletter;
        newsletter.subject = "Spring newsletter";
        MailOptions sameId;
        sameId.messageId = "<same-long-id-0001@shop.example>";
        MailOptions noId;
        noId.messageId = "-";
        // The order of the drops fixes each message's place in the box: 301 is first and 309
        // ninth, which FlagDeleted below relies on.
        Drop(box, 301);
        Drop(box, 302, other);
        Drop(box, 303, ignored);
        Drop(box, 304, newsletter);
        Drop(box, 305, sameId);
        Drop(box, 306, sameId);
        Drop(box, 307, noId);
        Drop(box, 308, noId);
        Drop(box, 309);
        if (imap) {
            // Flags the ninth message, 309, so IMAP leaves it out. The POP3 pass sets no flag and
            // writes 309.
            FlagDeleted(box, 9);
        }
        const std::u16string target = SqliteTarget(imap ? "imap.db" : "pop3.db");
        auto spec = Orders(AddAccount(box, serverType), target);
        // These lists carry blank entries and padding. 302, from another sender, is not taken even
        // with the entry * in the list. 304 lacks "order" in its subject and is not taken, so the
        // blank subject entry matches nothing. 303 is ignored although its subject holds "TEST" in
        // capitals.
        spec.sender = u"shop@; * ;";
        spec.subject = u" ; order";
        spec.ignore = u" test ; ;";
        const int id = AddConnection(spec);

        Run(id);
        // 305 and 306 share a Message-ID, and only 305 is written. 307 and 308 both carry
        // messageId "-", and both are written.
        const std::vector<std::u16string> expected =
            imap ? std::vector<std::u16string>{u"301", u"305", u"307", u"308"}
                 : std::vector<std::u16string>{u"301", u"305", u"307", u"308", u"309"};
        EXPECT_EQ(TargetColumn(target, u"order_no"), expected) << txt::ToUtf8(RunLogText());
        // The second run adds no row, so the count stays at 4 for IMAP and 5 for POP3.
        Run(id);
        EXPECT_EQ(TargetCount(target), static_cast<std::int64_t>(expected.size()))
            << txt::ToUtf8(RunLogText());
    }
}

TEST_F(RunSelection, ImapFolderChoice) {
    const auto box = NewMailbox();
    Drop(box, 401);
    // 402 and 403 go into ".Archiv", and 401 stays in the inbox.
    Drop(box, 402, {}, ".Archiv");
    Drop(box, 403, {}, ".Archiv");
    const int account = AddAccount(box, runsetup::kImapStartTls);
    struct Case {
        const char* name;
        std::u16string text0;
        std::vector<std::u16string> rows;
        bool namedLine;
    } cases[] = {
        {"named folder", u" Archiv ", {u"402", u"403"}, true},
        {"inbox in capitals with blanks", u"  INBOX  ", {u"401"}, false},
        {"German name of the inbox", u"Posteingang", {u"401"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string target = SqliteTarget("folder" + std::to_string(++n) + ".db");
        auto spec = Orders(account, target);
        spec.sourceFolder = c.text0;
        // All cases read the same account. With no history, 401 is written again in each inbox
        // case, each time into its own target.
        spec.noHistory = 1;
        Run(AddConnection(spec));
        EXPECT_EQ(TargetColumn(target, u"order_no"), c.rows) << txt::ToUtf8(RunLogText());
        // The log line naming Archiv appears only when that folder was chosen.
        EXPECT_EQ(txt::Contains(RunLogText(), UiText(1428) + u" Archiv\n"), c.namedLine);
    }
}

TEST_F(RunSelection, WithoutHistoryEveryRunWritesAgain) {
    const auto box = NewMailbox();
    Drop(box, 501);
    const std::u16string target = SqliteTarget();
    auto spec = Orders(AddAccount(box, runsetup::kPop3), target);
    // Both runs write 501, giving two rows. noEmlCopy keeps the history table and the EML folder
    // empty.
    spec.noHistory = 1;
    spec.noEmlCopy = 1;
    const int id = AddConnection(spec);
    Run(id);
    Run(id);
    EXPECT_EQ(TargetCount(target), 2);
    EXPECT_EQ(ConfigCount(u"SELECT COUNT(*) FROM ZARVINDO_EML"), 0);
    EXPECT_EQ(EmlFileCount(), 0);
    EXPECT_TRUE(txt::Contains(RunLogText(), UiText(1447) + u"\n" + UiText(1461) + u"\n"));
}

TEST_F(RunSelection, BatchesOfMaxMsg) {
    const auto box = NewMailbox();
    MailOptions news;
    news.subject = "Newsletter";
    // No subject holds "Order", so the filter takes nothing and only the batching shows in the
    // log.
    for (int i = 1; i <= 250; ++i) {
        Drop(box, i, news);
    }
    const std::u16string target = SqliteTarget();
    struct Case {
        int serverType;
        int maxMsg;
        std::vector<std::u16string> ranges;
    } cases[] = {
        {runsetup::kImapTls, 100, {u"1-100", u"101-200", u"201-250"}},
        {runsetup::kPop3, 100, {u"1-100", u"101-200", u"201-250"}},
        // No batch size: batches of 100.
        {runsetup::kImapTls, 0, {u"1-100", u"101-200", u"201-250"}},
        {runsetup::kPop3, -5, {u"1-100", u"101-200", u"201-250"}},
        {runsetup::kImapTls, 250, {u"1-250"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxMsg);
        // Each case adds a new account on the same box. A maxMsg of 0 or -5 still gives batches of
        // 100.
        auto spec = Orders(AddAccount(box, c.serverType, c.maxMsg), target);
        spec.subject = u"Order";
        Run(AddConnection(spec));
        // IMAP and POP3 log their batch lines under different texts. The range is what follows the
        // text and a blank.
        const int text = c.serverType == runsetup::kPop3 ? 1408 : 1407;
        std::vector<std::u16string> ranges;
        for (const auto& line : RunLog()) {
            if (txt::StartsWith(line, UiText(text) + u" ")) {
                ranges.push_back(line.substr(UiText(text).size() + 1));
            }
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_TRUE(txt::Contains(RunLogText(), u"\n0 " + UiText(1431) + u"\n"));
    }
    // The target is shared by all five cases and still holds no row.
    EXPECT_EQ(TargetCount(target), 0);
}

}  // namespace
}  // namespace mailtest
