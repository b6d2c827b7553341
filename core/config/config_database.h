// The one shared connection to the configuration database and the lock that keeps its
// users apart: every operation on it holds Lock() from before it opens the database
// until its last statement is done. The lock is recursive, so an operation may call
// another on the same thread.
#pragma once

#include <mutex>
#include <string_view>

#include "platform/odbc/connection.h"

class ConfigDatabase {
  public:
    ConfigDatabase() = default;
    ConfigDatabase(const ConfigDatabase&) = delete;
    ConfigDatabase& operator=(const ConfigDatabase&) = delete;

    [[nodiscard]] std::unique_lock<std::recursive_mutex> Lock() {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }

    bool IsOpen() const { return connection_.IsOpen(); }
    // Throws odbc::Error; the connection stays closed then.
    void Open(std::u16string_view connectString);
    void Close() noexcept;

    // Valid while open; callers hold Lock().
    odbc::Connection& connection() { return connection_; }

  private:
    std::recursive_mutex mutex_;
    odbc::Connection connection_;
};
