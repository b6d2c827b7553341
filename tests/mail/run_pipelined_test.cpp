// Whole messages asked for ahead of the one being processed (IMAP), headers asked for ahead
// (POP3): rows still come in mailbox order, once per identity, and delete mode removes
// exactly the written messages and their copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

class RunPipelined : public MailRunTest {};

TEST_F(RunPipelined, RowsInMailboxOrderOncePerIdentity) {
    struct Case {
        const char* name;
        int serverType;
        int oldMsg;
    } cases[] = {
        {"IMAP leave", runsetup::kImapTls, 0},
        {"IMAP delete", runsetup::kImapTls, 1},
        {"POP3 delete", runsetup::kPop3, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 25 orders in batches of 7 (more than the messages asked for ahead at a time);
        // 5 and 12 are newsletters the filter passes over, 9 and 17 come twice under one
        // Message-ID each: the copy must not be written, though it was fetched ahead.
        const auto box = NewMailbox();
        std::vector<std::u16string> expected;
        for (int order = 1; order <= 25; ++order) {
            runsetup::MailOptions options;
            if (order == 5 || order == 12) {
                options.subject = "Newsletter";
            } else {
                expected.push_back(txt::Format(u"%d", order));
            }
            Drop(box, order, options);
            if (order == 9 || order == 17) {
                Drop(box, order, options);
            }
        }
        const std::u16string target = SqliteTarget("pipelined" + std::to_string(++n) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType, 7), target);
        spec.subject = u"Order";
        spec.oldMsg = c.oldMsg;
        const int id = AddConnection(spec);

        Run(id);
        const std::u16string log = RunLogText();
        EXPECT_EQ(TargetColumn(target, u"order_no"), expected) << txt::ToUtf8(log);
        EXPECT_EQ(ConfigCount(u"SELECT COUNT(*) FROM ZARVINDO_EML"),
                  static_cast<std::int64_t>(expected.size()) * n);
        // Deleting removes the written messages and the copies of written ones; the
        // newsletters stay. A copy is logged as what it is.
        EXPECT_EQ(ImapCount(box), c.oldMsg == 1 ? 2 : 27);
        EXPECT_EQ(Occurrences(log,
                              u"Row written for a message with the same identity earlier "
                              u"in this run, message "),
                  c.oldMsg == 1 ? 2 : 0)
            << txt::ToUtf8(log);
        EXPECT_EQ(Occurrences(log, u"earlier run"), 0) << txt::ToUtf8(log);

        // A second run finds every message written already.
        Run(id);
        EXPECT_EQ(TargetCount(target), static_cast<std::int64_t>(expected.size()));
    }
}

}  // namespace
}  // namespace mailtest
