// A data folder with its configuration database and settings per test, loaded the way
// the program starts, with the private Dovecot, an SQLite target of order mails and runs
// in this process: what the field editor, the sample preview and the report work on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/state/app_state.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"

namespace editortest {

// The program file beside the res/ folder of the build.
std::u16string ProgramPath();

// Loads the English or the German UI texts into the process's table.
void LoadTexts(bool german = false);

// The page text of a template file of the source tree (what lies inside its markers).
std::u16string TemplateFile(int id);

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    fixtures::DovecotServer& Server() { return fixtures::DovecotServer::Shared(); }
    fixtures::MailAccount NewMailbox();
    void Drop(const fixtures::MailAccount& box, int order, const runsetup::MailOptions& o = {});
    // An account row on the fixture's implicit-TLS IMAP or plain POP3 port.
    int AddAccount(const fixtures::MailAccount& box, int serverType = runsetup::kImapTls);
    // A fresh SQLite orders table; its connect string.
    std::u16string OrdersTarget(const std::string& file = "target.db");
    // A connection on the account into that table with the orders' field definitions.
    int AddOrdersConnection(int accountId, const std::u16string& target,
                            const std::u16string& name = u"Orders");
    // A run of one connection (or all), waited for.
    void Run(int connectionId = -1);

    std::unique_ptr<fixtures::TempDir> dir_;
    std::unique_ptr<runsetup::DataFolder> data_;
    CAppState state_;
    fixtures::FakeMessageBoxes boxes_;
    int mailboxes_ = 0;
};

}  // namespace editortest
