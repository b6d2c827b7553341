// A message history that cannot be read in the middle of a run: no message already
// written gets a second row, and the log says why.
#include <gtest/gtest.h>

#include <string>

#include "core/config/accounts_recordset.h"
#include "core/config/config_recordset.h"
#include "core/config/connects_recordset.h"
#include "core/texts/ui_text.h"
#include "extract/process_message.h"
#include "mail/imap_retrieval.h"
#include "mail/run_records.h"
#include "platform/mailkit/email.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/mail/run_fixture.h"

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

}  // namespace
}  // namespace mailtest
