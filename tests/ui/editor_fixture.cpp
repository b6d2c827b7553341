/*
 * Provides test helpers and a gtest fixture for the field editor tests. The free functions locate
 * the built program, load the UI texts and cut the page text out of a template file. EditorTest
 * gives each test its own temporary data folder, loaded into state_. Its helpers add mailboxes,
 * mails, accounts, SQLite targets and connections in that order of dependence. Run waits for the
 * worker it starts.
 */
#include "tests/ui/editor_fixture.h"

#include <fstream>
#include <sstream>

#include "core/texts/language_file.h"
#include "mail/run_controller.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/odbc_env.h"

namespace editortest {

std::u16string ProgramPath() {
    return txt::FromUtf8(std::string(ZV_BINARY_DIR) + "/zarvindo");
}

void LoadTexts(bool german) {
    const std::string file =
        std::string(ZV_BINARY_DIR) + (german ? "/res/deutsch.lang" : "/res/english.lang");
    // ASSERT_TRUE here ends only this function on failure; the calling test carries on.
    ASSERT_TRUE(LoadLanguageFile(txt::FromUtf8(file)));
}

std::u16string TemplateFile(int id) {
    const std::string path =
        std::string(ZV_SOURCE_DIR) + "/resources/pages/" + std::to_string(id) + ".html";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::u16string text = txt::FromUtf8(bytes.str());
    const auto open = text.find(u"<PLOVEX>");
    const auto close = text.find(u"</PLOVEX>");
    EXPECT_TRUE(open != std::u16string::npos && close != std::u16string::npos) << path;
    // The offset 8 is the length of the opening marker, so the text starts just after it and ends
    // just before the closing one, then gets trimmed.
    return txt::Trim(text.substr(open + 8, close - open - 8));
}

void EditorTest::SetUp() {
    fixtures::UsePrivateOdbcIni();
    Server();
    dir_ = std::make_unique<fixtures::TempDir>("zveditor");
    data_ = std::make_unique<runsetup::DataFolder>(dir_->path(), Server().CaFile());
    data_->Load(state_, ProgramPath());
}

void EditorTest::TearDown() {
    // A run a test started may still be working, so it is joined before the configuration database
    // is closed.
    if (state_.runWorker.joinable()) {
        state_.runWorker.join();
    }
    state_.configDatabase.Close();
}

fixtures::MailAccount EditorTest::NewMailbox() {
    // The pre-increment makes each mailbox's password distinct within a test: pw-1, then pw-2, and
    // so on.
    return Server().AddAccount("pw-" + std::to_string(++mailboxes_));
}

void EditorTest::Drop(const fixtures::MailAccount& box, int order, const runsetup::MailOptions& o) {
    Server().DropMessage(box, runsetup::OrderMail(runsetup::SampleOrder(order), o));
}

int EditorTest::AddAccount(const fixtures::MailAccount& box, int serverType) {
    return runsetup::AddAccount(state_, runsetup::MailboxAccount(Server(), box, serverType));
}

std::u16string EditorTest::OrdersTarget(const std::string& file) {
    return runsetup::CreateOrdersTable(fixtures::SqliteConnectString(dir_->File(file)), false);
}

int EditorTest::AddOrdersConnection(int accountId, const std::u16string& target,
                                    const std::u16string& name) {
    runsetup::ConnectionSpec c;
    c.name = name;
    c.accountId = accountId;
    c.connectString = target;
    c.table = u"orders";
    c.fields = runsetup::OrderFields(false);
    return runsetup::AddConnection(state_, c);
}

void EditorTest::Run(int connectionId) {
    StartRun(connectionId, state_);
    if (state_.runWorker.joinable()) {
        state_.runWorker.join();
    }
}

}  // namespace editortest
