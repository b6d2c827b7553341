// Whole runs in this process against the private Dovecot: a data folder with its
// configuration database per test, mailboxes, order mails and target tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop/lock_folder.h"
#include "core/state/app_state.h"
#include "tests/fixtures/dovecot_fixture.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/run_setup.h"
#include "tests/runsetup/sample_orders.h"

namespace mailtest {

// The program file whose res/ folder holds the language files.
std::u16string ProgramPath();

class MailRunTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    fixtures::DovecotServer& Server() { return fixtures::DovecotServer::Shared(); }
    fixtures::MailAccount NewMailbox() {
        return Server().AddAccount("pw-" + std::to_string(++mailboxes_));
    }
    void Drop(const fixtures::MailAccount& box, int order,
              const runsetup::MailOptions& options = {}, const std::string& folder = "");
    // An account row for the mailbox on the fixture's port for `serverType`.
    int AddAccount(const fixtures::MailAccount& box, int serverType, int maxMsg = 100);

    // A fresh SQLite file with the orders table; its connect string.
    std::u16string SqliteTarget(const std::string& name = "target.db", bool withInvoice = false);
    // A connection on `accountId` into the orders table of `target`.
    runsetup::ConnectionSpec Orders(int accountId, const std::u16string& target);
    int AddConnection(const runsetup::ConnectionSpec& spec);

    // StartRun and wait for the worker.
    void Run(int connectionId = -1);

    // From here on RunLog shows what is written (Run marks the log itself).
    void MarkLog();
    // Lines of the day's log written since the last Run started (time stamps removed).
    std::vector<std::u16string> RunLog() const;
    std::u16string RunLogText() const;

    // Single values of the target or the configuration database.
    std::int64_t TargetCount(const std::u16string& target, const std::u16string& where = u"") const;
    std::vector<std::u16string> TargetColumn(const std::u16string& target,
                                             const std::u16string& column) const;
    std::int64_t ConfigCount(const std::u16string& sql);
    // Messages in an IMAP folder of the mailbox (UTF-16 name), through the mail kit.
    int ImapCount(const fixtures::MailAccount& box, const std::u16string& folder = u"INBOX");
    // Message-ID, \Seen flag and UID of each message in an IMAP folder of the mailbox, in
    // order.
    struct ServerMessage {
        std::u16string messageId;
        bool seen = false;
        std::uint32_t uid = 0;
    };
    std::vector<ServerMessage> ImapMessages(const fixtures::MailAccount& box,
                                            const std::u16string& folder = u"INBOX");
    // Order numbers of the order mails in an IMAP folder of the mailbox, in UID order.
    std::vector<int> OrdersIn(const fixtures::MailAccount& box, const std::u16string& folder);
    // Sets the Deleted flag of the message with this sequence number in INBOX.
    void FlagDeleted(const fixtures::MailAccount& box, std::uint32_t sequence);
    // Files of the .eml copies.
    int EmlFileCount() const;

    // The child program's environment: the data folder's.
    std::vector<std::string> Env() const;
    // The lock folder of the data folder's configuration (made when missing).
    LockFolder Locks() const;

    std::unique_ptr<fixtures::TempDir> dir_;
    std::unique_ptr<runsetup::DataFolder> data_;
    CAppState state_;
    std::uintmax_t logMark_ = 0;
    int mailboxes_ = 0;
};

// UI text #n as UTF-8, for messages.
std::string Ui(int n);

// How often `part` stands in `text` (without overlaps).
std::int64_t Occurrences(const std::u16string& text, const std::u16string& part);

}  // namespace mailtest
