// The dialogs that the link commands open, one method per dialog. Each runs modally and
// returns what the user confirmed; "nothing" or false means Cancel. Where a dialog stores
// its result itself, the method says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "extract/field_context.h"
#include "platform/text/clock.h"

// What the mail-server detection found for an address.
struct DetectedMailServer {
    std::u16string email;
    std::u16string server;
    std::int32_t serverType = 0;
    int port = 0;
};

// The handling of messages already processed (the connection's OLDMSG and OLDFOLDER).
struct OldMessagesChoice {
    std::int32_t mode = 0;
    std::u16string folder;
};

// The target database as chosen.
struct OdbcTargetChoice {
    std::u16string connectString;
    bool keepTableAndFields = false;
};

// The target table as chosen, with one field definition per column.
struct TableChoice {
    std::u16string table;
    std::vector<FieldDefinition> fields;
};

// How the table dialog ended: OK with a table list, Cancel, or OK while the target's
// tables could not be read (the dialog has said that the stored table and fields stay).
struct TableOutcome {
    enum class End { Chosen, Cancelled, TablesUnread };
    End end = End::Cancelled;
    TableChoice choice;  // with Chosen
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A new account row set up with the detection dialog; its ID, or -1.
    virtual int AddAccount() = 0;
    // Edits and stores the account row. True after OK (also when no row has the ID).
    virtual bool EditAccountRecord(int accountId) = 0;
    // The mail server for an e-mail address (`email` preset, may be empty).
    virtual std::optional<DetectedMailServer> DetectMailServer(const std::u16string& email) = 0;

    // The wizard that sets up a new connection; it shows the connection page itself.
    virtual void ConnectionWizard() = 0;
    // A connection's name, trimmed and not empty.
    virtual std::optional<std::u16string> EditConnectionName(const std::u16string& name) = 0;
    // Account and filters of the connection; stored by the dialog on OK.
    virtual bool EditConnectionAccount(int connectionId) = 0;
    // The IMAP folder to read; empty = the default folder.
    virtual std::optional<std::u16string> EditConnectionImapSource(
        const std::u16string& folder) = 0;
    virtual std::optional<OldMessagesChoice> EditConnectionOldMessages(
        std::int32_t mode, const std::u16string& folder) = 0;
    virtual std::optional<OdbcTargetChoice> EditConnectionOdbc(
        const std::u16string& connectString) = 0;
    // The table and its columns in the target of `connectString`; `storedFields` (FIELDS
    // text) carry their settings over to the columns of the same name.
    virtual TableOutcome EditConnectionTable(const std::u16string& connectString,
                                             const std::u16string& table,
                                             const std::u16string& storedFields) = 0;
    // The field editor of the current connection, at the column named `focusColumn`
    // (empty: the first); stores the fields and the sample message on OK.
    virtual bool EditConnectionFields(const std::u16string& focusColumn) = 0;

    // Writes the connection to an export file the user chooses; true when written.
    virtual bool ExportConnection(int connectionId) = 0;
    // Reads an export file the user chooses; true when a file was read.
    virtual bool ImportConnection() = 0;

    // The report filter; stored in the state on OK.
    virtual bool EmlFilter() = 0;
    // Marks the history rows of a connection within a range as reset, on OK.
    virtual bool EmlReset(int connectionId, txt::Time from, txt::Time to) = 0;

    // The timed-run settings; stored on OK.
    virtual bool TimerSetup() = 0;

    // A folder chosen with the desktop's folder chooser under `title`; empty when
    // cancelled.
    virtual std::u16string ChooseFolder(const std::u16string& title) = 0;
};
