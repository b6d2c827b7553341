// A new user's first connection, as the dialogs build it: from an empty data folder an
// account on the mail server (detection, account fields, Test), then the wizard onto a
// new SQLite file (account and filter, target and Test, table and columns, field labels),
// a run, and the rows in the target.
#include <gtest/gtest.h>

#include "core/config/connection_store.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "mail/host_check.h"
#include "mail/mail_transport.h"
#include "mail/run_controller.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/odbc/statement.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"
#include "tests/ui/dialog_test_support.h"
#include "ui/dialogs/account/account_logic.h"
#include "ui/dialogs/account/account_test.h"
#include "ui/dialogs/account/mail_server_detection.h"
#include "ui/dialogs/connection/connection_settings.h"
#include "ui/dialogs/table/table_columns.h"
#include "ui/dialogs/target/target_connect.h"
#include "ui/dialogs/wizard/connection_wizard.h"

namespace {

// The user's answers in each dialog, worked out with the dialogs' own logic.
class UserDialogs : public Dialogs {
  public:
    // Keeps a reference to the app state, so the state must outlive this object; targetFile_ is
    // the SQLite file path that EditConnectionOdbc turns into a connect string.
    UserDialogs(CAppState& state, std::u16string targetFile)
        : state_(state), targetFile_(std::move(targetFile)) {}

    // Dialogs this scenario does not answer give empty replies: -1, false, std::nullopt or an
    // empty string.
    int AddAccount() override { return -1; }
    bool EditAccountRecord(int) override { return false; }
    std::optional<DetectedMailServer> DetectMailServer(const std::u16string&) override {
        return std::nullopt;
    }
    void ConnectionWizard() override {}
    std::optional<std::u16string> EditConnectionName(const std::u16string&) override {
        return std::nullopt;
    }
    // The one account, and only mails whose subject names an order.
    bool EditConnectionAccount(int connectionId) override {
        // Refuses unless exactly one account exists, because the filter is bound to accounts[0];
        // with zero or several accounts the step returns false and sets nothing.
        const auto accounts = ListAccounts(state_);
        if (accounts.size() != 1) {
            return false;
        }
        // Starts from the rules read from an empty filter text, switches the subject rule on and
        // gives it the text "Order", so the mail whose subject is "Newsletter" is the one the
        // final rows must lack.
        FilterRules rules = ReadFilterRules(u"");
        SwitchListRule(rules.subject, true);
        rules.subject.text = u"Order";
        SetConnectionAccountFilter(state_, connectionId, accounts[0].id, MakeFilterText(rules));
        return true;
    }
    std::optional<std::u16string> EditConnectionImapSource(const std::u16string&) override {
        return std::nullopt;
    }
    std::optional<OldMessagesChoice> EditConnectionOldMessages(std::int32_t,
                                                               const std::u16string&) override {
        return std::nullopt;
    }
    // The SQLite file choice, tried with Test.
    std::optional<OdbcTargetChoice> EditConnectionOdbc(const std::u16string& preset) override {
        // The connection is new, so the wizard must open this dialog with no preset.
        EXPECT_EQ(preset, u"");
        // The connect string comes from whichever installed driver matches kSqliteDriverFragment;
        // if none can be built, the dialog returns nullopt as if cancelled.
        const auto cs =
            SqliteFileConnectString(odbc::FindDriver(kSqliteDriverFragment), targetFile_);
        if (!cs) {
            return std::nullopt;
        }
        // Runs the dialog's Test on the string and expects exactly UiText(241) before accepting
        // the choice.
        EXPECT_EQ(TestOdbcTarget(*cs).text, UiText(241));
        return OdbcTargetChoice{*cs, false};
    }
    // The table "orders" picked from the list.
    TableOutcome EditConnectionTable(const std::u16string& cs, const std::u16string& preset,
                                     const std::u16string& stored) override {
        // The table list must load; if it fails, entry becomes -1 and a default TableOutcome is
        // returned.
        const auto tables = ListTargetTables(cs);
        EXPECT_TRUE(tables.has_value());
        const int entry = tables ? SelectTableEntry(*tables, u"orders") : -1;
        EXPECT_EQ(preset, u"");
        if (entry < 0) {
            return {};
        }
        // entry is non-negative here, so the cast is valid; the outcome carries the table name and
        // the fields LoadTableColumns builds from the stored fields.
        const std::u16string table = (*tables)[static_cast<std::size_t>(entry)];
        return {TableOutcome::End::Chosen,
                {table, LoadTableColumns(cs, table, stored, state_).fields}};
    }
    // The labels typed in the field editor.
    bool EditConnectionFields(const std::u16string&) override {
        // Edits the connection the host last showed through ShowConnectionPage, so that call must
        // come before this dialog.
        const int id = state_.currentConnection;
        DBFieldsContext ctx;
        // ctx holds parallel arrays TNAME, SNAME and SMODE, indexed from 0 to FieldCount().
        ReadFieldDefinitions(ctx, GetConnectionFields(state_, id), state_);
        // Every entry whose TNAME equals a spec's column takes that spec's label and mode; columns
        // without a spec keep their values, and a spec without a matching column changes nothing.
        for (const runsetup::FieldSpec& spec : runsetup::OrderFields(false)) {
            for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
                if (ctx.TNAME[i] == spec.column) {
                    ctx.SNAME[i] = spec.label;
                    ctx.SMODE[i] = spec.mode;
                }
            }
        }
        // Stores the edited definitions back as the connection's fields.
        SetConnectionFields(state_, id, WriteFieldDefinitions(ctx));
        return true;
    }
    bool ExportConnection(int) override { return false; }
    bool ImportConnection() override { return false; }
    bool EmlFilter() override { return false; }
    bool EmlReset(int, txt::Time, txt::Time) override { return false; }
    bool TimerSetup() override { return false; }
    std::u16string ChooseFolder(const std::u16string&) override { return {}; }

  private:
    CAppState& state_;
    std::u16string targetFile_;
};

class UserHost : public WizardHost {
  public:
    explicit UserHost(CAppState& state) : state_(state) {}
    std::optional<std::u16string> CreateConnectionName(const std::u16string&) override {
        // The padded name goes through AcceptedConnectionName; the test later expects "Shop
        // orders", so the stored name is trimmed.
        return AcceptedConnectionName(u"  Shop orders ");
    }
    // Makes the shown connection current, which EditConnectionFields reads.
    void ShowConnectionPage(int id) override { state_.currentConnection = id; }
    std::optional<bool> ExcelInfo(int) override { return std::nullopt; }

  private:
    CAppState& state_;
};

TEST(NewUser, AccountWizardRunRows) {
    uitest::App();
    auto& server = fixtures::DovecotServer::Shared();
    fixtures::UsePrivateOdbcIni();
    // A fresh temporary home keeps the data folder empty, as for a first start.
    fixtures::TempDir home("zvnewuser");
    const runsetup::DataFolder folder(home.path(), server.CaFile());
    CAppState state;
    folder.Load(state, txt::FromUtf8(std::string(ZV_BINARY_DIR) + "/zarvindo"));

    // The mailbox with two orders and a newsletter.
    const fixtures::MailAccount box = server.AddAccount("first pw");
    server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(1)));
    server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(2)));
    runsetup::MailOptions news;
    news.subject = "Newsletter";
    // The third order mail gets the subject "Newsletter" instead of the default, so the subject
    // filter is expected to keep it out.
    server.DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(3), news));

    // Add account: nothing known about the domain, so the user fills in the server.
    const ResolveFn resolves = [&state](std::u16string_view h) { return HostResolves(h, state); };
    // AddAndEditAccount is given the detection step first, then the field editor; it returns the
    // new account id, which must be positive.
    const int accountId = AddAndEditAccount(
        state,
        [&] {
            EXPECT_TRUE(IsAcceptableAddress(u"orders@shop.example"));
            // The resolver given to detection answers false for every host, so nothing is detected
            // and the user fills in the server.
            return std::optional<DetectedServer>(DetectMailServer(
                u"orders@shop.example", [](std::u16string_view) { return false; }));
        },
        [&](AccountFields& a) {
            EXPECT_EQ(a.email, u"orders@shop.example");
            a.serverType = 1;
            a.port = server.ImapsPort();
            a.server = u"localhost";
            a.user = txt::FromUtf8(box.user);
            a.password = u"first pw";
            EXPECT_TRUE(IsValidAccount(a));
            // Tests the account against the running fixture server; on failure the message text is
            // printed.
            const DialogMessage test = TestAccount(a, resolves, MailTransport(state));
            EXPECT_EQ(test.text, UiText(116)) << txt::ToUtf8(test.text);
            return true;
        });
    ASSERT_GT(accountId, 0);

    // The target: a new SQLite file with the orders table.
    const std::string target = home.File("shop.db");
    // The orders table must exist before the wizard, because the table dialog picks "orders" from
    // the file's existing tables.
    runsetup::CreateOrdersTable(fixtures::SqliteConnectString(target), false);

    UserDialogs dialogs(state, txt::FromUtf8(target));
    UserHost host(state);
    // A positive id means the wizard created the connection.
    const int id = RunConnectionWizard(state, dialogs, host);
    ASSERT_GT(id, 0);
    EXPECT_EQ(GetConnectionName(state, id), u"Shop orders");

    // The run works on state.runWorker; joining it waits for the run to end before rows are read.
    StartRun(id, state);
    if (state.runWorker.joinable()) {
        state.runWorker.join();
    }
    state.configDatabase.Close();

    odbc::Connection db;
    db.Connect(fixtures::SqliteConnectString(target));
    odbc::Statement st(db);
    // Ordering by order_no makes the comparison independent of insert order.
    st.ExecDirect(u"SELECT order_no, customer FROM orders ORDER BY order_no");
    std::vector<std::u16string> rows;
    while (st.Fetch()) {
        // A NULL column reads as empty text.
        rows.push_back(st.GetText(1).value_or(u"") + u" " + st.GetText(2).value_or(u""));
    }
    const auto o1 = runsetup::SampleOrder(1);
    const auto o2 = runsetup::SampleOrder(2);
    // Exactly two rows are expected, orders 1 and 2 in number order; order 3 must be absent.
    EXPECT_EQ(rows, (std::vector<std::u16string>{
                        txt::FromUtf8(std::to_string(o1.number) + " " + o1.customer),
                        txt::FromUtf8(std::to_string(o2.number) + " " + o2.customer)}));
}

}  // namespace
