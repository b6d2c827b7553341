// The target connection of a field context, and the INSERT of one row per message.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/app_state.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"

class DBFieldsContext;

class DBFieldsDatabase {
  public:
    DBFieldsDatabase() = default;
    ~DBFieldsDatabase() = default;
    DBFieldsDatabase(const DBFieldsDatabase&) = delete;
    DBFieldsDatabase& operator=(const DBFieldsDatabase&) = delete;

    // The context whose fields are bound; while null, BindParameters binds nothing.
    DBFieldsContext* context = nullptr;

    // Connects without any driver dialog, with the target time-outs of the settings; in
    // a run, within the lock wait of the connection's session (target_session.h).
    // Throws odbc::Error.
    void Open(std::u16string_view connectString, CAppState& state);
    bool IsOpen() const { return connection_.IsOpen(); }
    void Close() noexcept;
    // Forgets the prepared INSERTs; the connection stays open.
    void DropPrepared() noexcept;
    odbc::Connection& connection() { return connection_; }

    // The driver's identifier quote, asked once per connection; empty when it gives none.
    const std::u16string& IdentifierQuote();
    // A statement prepared with `sql` on this connection, kept for later calls with the
    // same text (a few texts at a time); parameters are bound before it is prepared.
    // Throws odbc::Error.
    odbc::Statement& PreparedInsert(std::u16string_view sql, CAppState& state);

    // Binds every field of the context that has a parameter number, by its SQL type and
    // source mode. A refused binding is logged and the next field is bound.
    void BindParameters(odbc::Statement& statement, CAppState& state = AppState());

  private:
    odbc::Connection connection_;
    std::optional<std::u16string> quote_;
    // INSERTs prepared on this connection by their text (a few column sets alternate,
    // such as messages with and without an attachment); they go before the connection.
    std::map<std::u16string, std::unique_ptr<odbc::Statement>, std::less<>> inserts_;
};

// Opens the context's target connection unless it is open; false when that fails.
bool OpenTargetDatabase(DBFieldsContext& ctx, CAppState& state = AppState());

// True when a statement failed because the target was locked or the wait for it ran out.
bool IsLockedTarget(const std::u16string& sqlState, const std::u16string& text);

// Opens the target, builds the values, inserts one row, releases the values and closes
// the target. True when the INSERT ran; every failure is logged. An INSERT that finds the
// target locked runs again while the run's session may still wait; when the target stays
// locked or cannot be opened, state.targetStop tells the retrieval to end its session.
bool InsertRow(DBFieldsContext& ctx, CAppState& state = AppState());
