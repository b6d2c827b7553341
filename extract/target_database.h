// The target connection of a field context, and the INSERT of one row per message.
#pragma once

#include <string>
#include <string_view>

#include "core/state/app_state.h"
#include "platform/odbc/connection.h"

class DBFieldsContext;

namespace odbc {
class Statement;
}

class DBFieldsDatabase {
  public:
    DBFieldsDatabase() = default;
    ~DBFieldsDatabase() = default;
    DBFieldsDatabase(const DBFieldsDatabase&) = delete;
    DBFieldsDatabase& operator=(const DBFieldsDatabase&) = delete;

    // The context whose fields are bound; while null, BindParameters binds nothing.
    DBFieldsContext* context = nullptr;

    // Connects without any driver dialog; a statement waits at most about `lockWaitSec`
    // for a target another writer has locked. Throws odbc::Error.
    void Open(std::u16string_view connectString, int lockWaitSec = 30);
    bool IsOpen() const { return connection_.IsOpen(); }
    void Close() noexcept { connection_.Disconnect(); }
    odbc::Connection& connection() { return connection_; }

    // Binds every field of the context that has a parameter number, by its SQL type and
    // source mode. A refused binding is logged and the next field is bound.
    void BindParameters(odbc::Statement& statement, CAppState& state = AppState());

  private:
    odbc::Connection connection_;
};

// Opens the context's target connection unless it is open; false when that fails. A
// statement waits at most `lockWaitSec` for a target another writer has locked.
bool OpenTargetDatabase(DBFieldsContext& ctx, int lockWaitSec = 30);

// The connect string with the SQLite driver's busy wait set to about `lockWaitSec` (the
// driver waits up to twice its Timeout); other connect strings unchanged.
std::u16string WithLockWait(std::u16string_view connectString, int lockWaitSec);

// True when an insert failed because the target was locked or the wait for it ran out.
bool IsLockedTarget(const std::u16string& sqlState, const std::u16string& text);

// Opens the target, builds the values, inserts one row, releases the values and closes
// the target. True when the INSERT ran; every failure is logged.
bool InsertRow(DBFieldsContext& ctx, CAppState& state = AppState());
