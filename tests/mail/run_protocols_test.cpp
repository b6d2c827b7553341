// First and second run for each kind of mail server: rows, history rows, .eml copies and
// the run's log lines.
#include <gtest/gtest.h>

#include "core/texts/ui_text.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/mail/run_fixture.h"

namespace mailtest {
namespace {

using runsetup::MailOptions;

class RunProtocols : public MailRunTest {};

// Expected lines of a run of one connection in which `written` of `count` messages were
// written, each followed by the filter's rejects.
std::vector<std::u16string> ExpectedLog(const std::u16string& name, int count, bool imap,
                                        const std::vector<int>& written,
                                        const std::u16string& email) {
    // Header lines in fixed order: the run text with the connection's name, two fixed texts, the
    // message count with the account's address, then the range read, with text 1407 for IMAP and
    // 1408 for POP3; for count 4 on IMAP that is the 1407 text followed by "1-4".
    std::vector<std::u16string> lines = {
        UiText(1402) + u" " + name,
        UiText(1446),
        UiText(1460),
        txt::Format(u"%d %s %s", count, UiText(1406), email),
        txt::Format(u"%s %d-%d", UiText(imap ? 1407 : 1408), 1, count),
    };
    // One line per written order, in the order given, each naming the shop sender and the subject
    // "Order N"; an empty `written` adds none.
    for (const int order : written) {
        lines.push_back(txt::Format(u"%s { %s \"Web Shop\" <shop@shop.example> %s Order %d }",
                                    UiText(1422), UiText(1429), UiText(1430), order));
    }
    // The written count closes the list: {101, 103, 104} gives "3" plus the 1431 text, an empty
    // list gives "0", and the 1403 text ends the run.
    lines.push_back(txt::Format(u"%d %s", static_cast<int>(written.size()), UiText(1431)));
    lines.push_back(UiText(1403));
    return lines;
}

// Four messages, of which 102's subject lacks "Order", so each server kind writes three rows; the
// second run reads all four again, writes none and keeps three history rows.
TEST_F(RunProtocols, FirstRunWritesSecondRunSkips) {
    struct Case {
        const char* name;
        int serverType;
    } cases[] = {
        {"IMAP implicit TLS", runsetup::kImapTls},
        {"IMAP STARTTLS", runsetup::kImapStartTls},
        {"POP3 plain", runsetup::kPop3},
        {"POP3 TLS", runsetup::kPop3Tls},
    };
    // Numbers the target file per case, so one case's rows never count in another's target.
    int caseNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNo;
        const auto box = NewMailbox();
        Drop(box, 101);
        MailOptions news;
        news.subject = "Spring newsletter";
        Drop(box, 102, news);
        Drop(box, 103);
        Drop(box, 104);
        const std::u16string target = SqliteTarget("target" + std::to_string(caseNo) + ".db");
        auto spec = Orders(AddAccount(box, c.serverType), target);
        spec.name = txt::FromUtf8(c.name);
        spec.subject = u"Order";
        const int id = AddConnection(spec);
        // .eml files of earlier cases stay, so only the growth during this run is compared.
        const int emlBefore = EmlFileCount();

        Run(id);
        ASSERT_EQ(TargetColumn(target, u"order_no"),
                  (std::vector<std::u16string>{u"101", u"103", u"104"}))
            << txt::ToUtf8(RunLogText());
        EXPECT_EQ(TargetColumn(target, u"customer")[0],
                  txt::FromUtf8(runsetup::SampleOrder(101).customer));
        // The IMAP kinds are the server types up to kImapStartTls; the POP3 kinds are above it.
        const bool imap = c.serverType <= runsetup::kImapStartTls;
        EXPECT_EQ(RunLog(),
                  ExpectedLog(spec.name, 4, imap, {101, 103, 104}, u"orders@shop.example"))
            << txt::ToUtf8(RunLogText());
        // The doubled percent yields a single % for LIKE, so the history rows must name a file
        // ending in .eml.
        EXPECT_EQ(ConfigCount(txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d "
                                          u"AND RECORDS = 1 AND FILE LIKE '%%.eml'",
                                          id)),
                  3);
        EXPECT_EQ(EmlFileCount() - emlBefore, 3);

        Run(id);
        EXPECT_EQ(TargetCount(target), 3);
        EXPECT_EQ(RunLog(), ExpectedLog(spec.name, 4, imap, {}, u"orders@shop.example"))
            << txt::ToUtf8(RunLogText());
        EXPECT_EQ(
            ConfigCount(txt::Format(u"SELECT COUNT(*) FROM ZARVINDO_EML WHERE CONID = %d", id)), 3);
        EXPECT_EQ(state_.runCounter, 0);
    }
}

// Two orders with invoices on the shared Postgres server; the invoice column must hold more than
// 20 characters for both rows.
TEST_F(RunProtocols, PostgresTarget) {
    const std::u16string target =
        runsetup::CreateOrdersTable(fixtures::PostgresServer::Shared().ConnectString(), true, true);
    const auto box = NewMailbox();
    MailOptions withInvoice;
    withInvoice.invoice = true;
    Drop(box, 201, withInvoice);
    Drop(box, 202, withInvoice);
    auto spec = Orders(AddAccount(box, runsetup::kImapTls), target);
    spec.fields = runsetup::OrderFields(true);
    const int id = AddConnection(spec);

    Run(id);
    EXPECT_EQ(TargetColumn(target, u"order_no"), (std::vector<std::u16string>{u"201", u"202"}))
        << txt::ToUtf8(RunLogText());
    EXPECT_EQ(TargetCount(target, u"invoice IS NOT NULL AND LENGTH(invoice) > 20"), 2);
    Run(id);
    EXPECT_EQ(TargetCount(target), 2);
    // The second run's summary says no message was written.
    EXPECT_TRUE(txt::Contains(RunLogText(), u"0 " + UiText(1431)));
}

}  // namespace
}  // namespace mailtest
