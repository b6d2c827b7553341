// The one shared connection to the configuration database and the lock that keeps its
// users apart: every operation on it holds Lock() from before it opens the database
// until its last statement is done. The lock is recursive, so an operation may call
// another on the same thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"

// Statements on the configuration database end after this much work (not counting a wait
// for another program's lock): a trigger or view of a file from elsewhere that never ends
// holds no thread for ever.
inline constexpr int kConfigStatementSeconds = 60;

// Connects to the configuration database, with kConfigStatementSeconds on each statement.
// The file lies in a data folder the user chose and may have come from elsewhere: the
// connection lacks the SQLite driver's file functions (see odbc::Connection::Connect), and a
// database file or companion that another user could have placed there (config_file_owner.h)
// is refused with odbc::Error before the driver sees it.
void ConnectConfigDatabase(odbc::Connection& connection, std::u16string_view connectString);

class ConfigDatabase {
  public:
    ConfigDatabase() = default;
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    // The lock, waiting at most `wait` for it; not owned when another thread kept it that
    // long.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> LockWithin(std::chrono::milliseconds wait);

    bool IsOpen() const { return connection_.IsOpen(); }
    // Throws odbc::Error; the connection stays closed then.
    void Open(std::u16string_view connectString);
    void Close() noexcept;

    // Valid while open; callers hold Lock().
    odbc::Connection& connection() { return connection_; }

    // A statement prepared with `sql` on the open connection, kept for the next call with
    // the same text until the connection closes. Callers hold Lock() and bind every
    // parameter before each execution. Throws odbc::Error.
    odbc::Statement& Prepared(std::u16string_view sql);

    // The same on a second connection to the database, for statements that must give up
    // sooner when another program holds it: opened with `connectString` (its own lock wait)
    // on first use, closed by Close(). Callers hold Lock(). Throws odbc::Error.
    odbc::Statement& PreparedShortWait(std::u16string_view connectString, std::u16string_view sql);

  private:
    using Statements = std::map<std::u16string, std::unique_ptr<odbc::Statement>, std::less<>>;
    static odbc::Statement& PrepareOn(odbc::Connection& connection, Statements& statements,
                                      std::u16string_view sql);

    std::recursive_mutex mutex_;
    odbc::Connection connection_;
    Statements prepared_;
    odbc::Connection shortWait_;
    Statements preparedShortWait_;
};
