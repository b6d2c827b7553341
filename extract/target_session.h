// The target of one connection of a run: its steps (field-list refresh, target test,
// inserts) share one lock wait of TARGETLOCKWAIT, and a target server whose connect failed
// is not connected to again in the same session.
//
// A locked SQLite file is waited for in short steps (an INSERT waits up to two): the wait
// of a step that found the lock counts against the session's, and the first one is
// logged with the seconds the session may still wait. A statement that ran out of time
// (a PostgreSQL table locked for longer than the statement time-out) counts the same.
#pragma once

#include <chrono>
#include <string_view>

class CAppState;

namespace odbc {
class Connection;
class Error;
}  // namespace odbc

// Longest wait of one connect or statement step for a locked target.
inline constexpr std::chrono::milliseconds kLockWaitStep{1000};

// Starts the session of a connection (TARGETLOCKWAIT to spend, no failed connect) and
// ends it again; outside a session every connect waits as TargetOptionsOf says.
class TargetSessionScope {
  public:
    explicit TargetSessionScope(CAppState& state);
    ~TargetSessionScope();
    TargetSessionScope(const TargetSessionScope&) = delete;
    TargetSessionScope& operator=(const TargetSessionScope&) = delete;

  private:
    CAppState& state_;
};

// Connects to the target on the run worker. In a session: a connect to a server that
// failed before fails again at once with the same error; after the session's lock wait is spent it
// fails at once with SQLSTATE HYT00; a connect that waited on a locked file counts as a
// lock wait. Throws odbc::Error.
void ConnectRunTarget(odbc::Connection& connection, std::u16string_view connectString,
                      CAppState& state, bool noCreate = false);

// After a target statement of the run failed with `error` after `waited`: when the target
// was locked (or the statement ran out of time), the wait counts against the session's.
// True when the session may still wait, so the statement may run again.
bool NoteLockWait(CAppState& state, const odbc::Error& error,
                  std::chrono::steady_clock::duration waited);
