/*
 * Implements the MailRunTest fixture. SetUp gives each test a private ODBC ini, its own temporary
 * folder and a data folder loaded into state_; TearDown stops any run worker before it closes the
 * configuration database. The helpers add mailboxes, accounts, SQLite targets and connections
 * through runsetup. Run marks the day's log, starts a run and joins its worker, so RunLog
 * afterwards returns only what that run wrote. Checks read results back through fresh ODBC
 * connections to a target, through the configuration database under its lock, or through a
 * separate IMAP client logged into the mailbox.
 */
#include "tests/mail/run_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "core/config/config_setup.h"
#include "core/settings/system_folders.h"
#include "core/texts/ui_text.h"
#include "mail/run_controller.h"
#include "platform/mailkit/email.h"
#include "platform/mailkit/imap_client.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/clock.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/log_lines.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"

namespace mailtest {

namespace fs = std::filesystem;

std::u16string ProgramPath() {
    return txt::FromUtf8(std::string(ZV_BINARY_DIR) + "/zarvindo");
}

std::string Ui(int n) {
    return txt::ToUtf8(UiText(n));
}

std::int64_t Occurrences(const std::u16string& text, const std::u16string& part) {
    std::int64_t n = 0;
    // The next search starts after the end of each match, so overlapping matches are not counted:
    // "aaaa" with part "aa" finds matches at 0 and 2, giving 2.
    for (std::size_t at = text.find(part); at != std::u16string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

std::vector<std::string> MailRunTest::Env() const {
    return data_->Environment();
}

LockFolder MailRunTest::Locks() const {
    std::string problem;
    auto folder = LockFolder::Open(data_->Config(), &problem);
    // Open reports its reason through problem, and that text becomes the exception message, so the
    // failing test shows why the lock folder could not be opened.
    if (!folder) {
        throw std::runtime_error(problem);
    }
    return std::move(*folder);
}

void MailRunTest::SetUp() {
    fixtures::UsePrivateOdbcIni();
    Server();
    // Each test gets a fresh temporary folder, and the data folder is built inside it, so no two
    // tests share a configuration database or log.
    dir_ = std::make_unique<fixtures::TempDir>("zvmailrun");
    data_ = std::make_unique<runsetup::DataFolder>(dir_->path(), Server().CaFile());
    data_->Load(state_, ProgramPath());
}

void MailRunTest::TearDown() {
    // Only a started worker is joined. stopRequest is set first so the worker can stop early, and
    // the configuration database is closed only after the worker has ended.
    if (state_.runWorker.joinable()) {
        state_.stopRequest = true;
        state_.runWorker.join();
    }
    state_.configDatabase.Close();
}

void MailRunTest::Drop(const fixtures::MailAccount& box, int order,
                       const runsetup::MailOptions& options, const std::string& folder) {
    Server().DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(order), options), folder);
}

int MailRunTest::AddAccount(const fixtures::MailAccount& box, int serverType, int maxMsg) {
    runsetup::AccountSpec a = runsetup::MailboxAccount(Server(), box, serverType);
    a.maxMsg = maxMsg;
    return runsetup::AddAccount(state_, a);
}

std::u16string MailRunTest::SqliteTarget(const std::string& name, bool withInvoice) {
    return runsetup::CreateOrdersTable(fixtures::SqliteConnectString(dir_->File(name)),
                                       withInvoice);
}

runsetup::ConnectionSpec MailRunTest::Orders(int accountId, const std::u16string& target) {
    runsetup::ConnectionSpec c;
    c.accountId = accountId;
    c.connectString = target;
    c.table = u"orders";
    c.fields = runsetup::OrderFields(false);
    return c;
}

int MailRunTest::AddConnection(const runsetup::ConnectionSpec& spec) {
    return runsetup::AddConnection(state_, spec);
}

void MailRunTest::MarkLog() {
    const fs::path log =
        txt::ToUtf8(state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt");
    std::error_code ec;
    // The mark is the log's size in bytes at this moment; a log that does not exist yet gives 0,
    // so everything written later counts as new.
    logMark_ = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
}

void MailRunTest::Run(int connectionId) {
    MarkLog();
    StartRun(connectionId, state_);
    if (state_.runWorker.joinable()) {
        state_.runWorker.join();
    }
}

std::vector<std::u16string> MailRunTest::RunLog() const {
    const std::string path =
        txt::ToUtf8(state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt");
    const std::string bytes = fixtures::ReadFileBytes(path);
    // Only the bytes after the mark are split into lines. For example, a mark of 1200 and a file
    // of 1500 bytes give the last 300 bytes; a file no longer than the mark gives no lines.
    return fixtures::LogLines(bytes.size() > logMark_ ? bytes.substr(logMark_) : std::string());
}

std::u16string MailRunTest::RunLogText() const {
    return fixtures::JoinLines(RunLog());
}

std::int64_t MailRunTest::TargetCount(const std::u16string& target,
                                      const std::u16string& where) const {
    odbc::Connection db;
    db.Connect(target);
    odbc::Statement st(db);
    // The condition is pasted into the SQL as it is. For example, u"order_no = '402'" gives SELECT
    // COUNT(*) FROM orders WHERE order_no = '402'. A count that cannot be read as an integer
    // returns -1.
    st.ExecDirect(u"SELECT COUNT(*) FROM orders" + (where.empty() ? u"" : u" WHERE " + where));
    st.Fetch();
    return st.GetInt(1).value_or(-1);
}

std::vector<std::u16string> MailRunTest::TargetColumn(const std::u16string& target,
                                                      const std::u16string& column) const {
    odbc::Connection db;
    db.Connect(target);
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT " + column + u" FROM orders ORDER BY id");
    std::vector<std::u16string> values;
    while (st.Fetch()) {
        // Rows come in id order, and a NULL column shows as the text "NULL", so a test can compare
        // the whole column with one vector.
        values.push_back(st.GetText(1).value_or(u"NULL"));
    }
    return values;
}

std::int64_t MailRunTest::ConfigCount(const std::u16string& sql) {
    // The lock is held across the reopen and the query so that nothing else uses the shared
    // connection in between. A failed open is recorded but does not end the test.
    const auto lock = state_.configDatabase.Lock();
    EXPECT_TRUE(OpenConfigDatabase(state_));
    odbc::Statement st(state_.configDatabase.connection());
    st.ExecDirect(sql);
    st.Fetch();
    return st.GetInt(1).value_or(-1);
}

namespace {

std::unique_ptr<mailkit::ImapClient> CheckClient(fixtures::DovecotServer& server,
                                                 const fixtures::MailAccount& box) {
    mailkit::ImapSettings s;
    s.port = server.ImapsPort();
    s.implicitTls = true;
    s.transport.extraCaFile = server.CaFile();
    auto client = std::make_unique<mailkit::ImapClient>(s);
    // This client uses implicit TLS on the fixture's IMAPS port and trusts the fixture's CA file.
    // A failed connect or login records a non-fatal failure and returns null.
    if (!client->Connect(u"localhost") ||
        !client->Login(txt::FromUtf8(box.user), txt::FromUtf8(box.password))) {
        ADD_FAILURE() << "IMAP check: " << txt::ToUtf8(client->LastErrorText());
        return nullptr;
    }
    return client;
}

}  // namespace

void MailRunTest::FlagDeleted(const fixtures::MailAccount& box, std::uint32_t sequence) {
    const auto client = CheckClient(Server(), box);
    ASSERT_TRUE(client && client->SelectMailbox(u"INBOX"));
    // This fetches the header of exactly one message, the one at this sequence number. Its UID is
    // needed because the flag is stored by UID.
    const auto headers = client->FetchHeaderRange(sequence, 1);
    ASSERT_TRUE(headers && headers->size() == 1);
    ASSERT_TRUE(client->StoreFlagByUid(headers->front().uid, "Deleted", true));
}

int MailRunTest::ImapCount(const fixtures::MailAccount& box, const std::u16string& folder) {
    const auto client = CheckClient(Server(), box);
    if (!client) {
        // -1 tells a failed login or select apart from an empty folder, which returns 0.
        return -1;
    }
    if (!client->SelectMailbox(folder)) {
        return -1;
    }
    return static_cast<int>(client->MessageCount());
}

std::vector<MailRunTest::ServerMessage> MailRunTest::ImapMessages(const fixtures::MailAccount& box,
                                                                  const std::u16string& folder) {
    std::vector<ServerMessage> messages;
    const auto client = CheckClient(Server(), box);
    if (!client || !client->SelectMailbox(folder)) {
        ADD_FAILURE() << "IMAP check: " << txt::ToUtf8(folder) << " cannot be selected";
        return messages;
    }
    // An empty folder returns early, so no header range starting at 1 is ever requested for it.
    if (client->MessageCount() == 0) {
        return messages;
    }
    const auto headers = client->FetchHeaderRange(1, client->MessageCount());
    if (!headers) {
        ADD_FAILURE() << "IMAP check: " << txt::ToUtf8(client->LastErrorText());
        return messages;
    }
    for (const auto& h : *headers) {
        const auto email = mailkit::Email::FromHeaders(h.header, {});
        messages.push_back(
            {email ? email->MessageId() : u"", mailkit::HasImapFlag(h.flags, "Seen"), h.uid});
    }
    return messages;
}

std::vector<int> MailRunTest::OrdersIn(const fixtures::MailAccount& box,
                                       const std::u16string& folder) {
    std::vector<int> orders;
    for (const auto& m : ImapMessages(box, folder)) {
        const std::string id = txt::ToUtf8(m.messageId);
        const auto at = id.find("order-");
        if (at != std::string::npos) {
            orders.push_back(std::stoi(id.substr(at + 6)));
        }
    }
    return orders;
}

int MailRunTest::EmlFileCount() const {
    int n = 0;
    std::error_code ec;
    // With the error_code form, a missing .eml folder ends the loop at once, so the count is 0
    // rather than an exception.
    for (const auto& e : fs::recursive_directory_iterator(txt::ToUtf8(state_.emlFolder), ec)) {
        if (e.is_regular_file() && e.path().extension() == ".eml") {
            ++n;
        }
    }
    return n;
}

}  // namespace mailtest
