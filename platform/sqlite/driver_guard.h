// What the SQLite library does for the SQLite ODBC driver in this process.
//
// The driver registers file functions (blob_import, blob_export) on every connection and can
// load extensions; a schema from elsewhere (a CHECK, a generated column, an index, a trigger,
// a view) could call them. The program defines, and exports, the few SQLite entry points the
// driver calls for that, so the driver's calls reach these first:
//   - sqlite3_create_function (and its _v2, 16 and window forms): blob_import and blob_export,
//     in any letter case, are never registered; every other function is;
//   - sqlite3_enable_load_extension: extension loading stays off;
//   - sqlite3_load_extension: refused;
//   - sqlite3_open_v2: the new connection gets the guard's progress handler, which ends a
//     statement that the calling thread's StatementScope or StopScope no longer allows.
// Everything else goes to the SQLite library unchanged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace sqliteguard {

// A stop lets a statement run this long before it ends it: a statement that works normally
// is done by then.
inline constexpr std::chrono::milliseconds kStopGrace{1000};

// Why the guard ended the calling thread's statement.
enum class Interrupt { None, Stop, TimeOut };

// While it lives, each statement the calling thread runs on an SQLite connection ends once
// it has worked for `seconds` of this thread's processor time (0: no limit). A wait for a
// lock that another program holds does not count: the driver's lock wait bounds it. Scopes
// nest; the innermost holds.
class StatementScope {
  public:
    explicit StatementScope(int seconds) noexcept;
    ~StatementScope();
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

    // Whether, and why, the guard ended a statement of this scope.
    Interrupt interrupted() const noexcept;

  private:
    struct Saved {
        std::int64_t limitNs;
        std::int64_t cpuStartNs;
        std::chrono::steady_clock::time_point wallStart;
        bool stopSeen;
        std::chrono::steady_clock::time_point stopSeenAt;
        Interrupt reason;
    } saved_;
};

// While it lives, a statement the calling thread runs on an SQLite connection ends when
// `stop` has been set for kStopGrace during it.
class StopScope {
  public:
    explicit StopScope(const std::atomic<bool>& stop) noexcept;
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    const std::atomic<bool>* saved_;
};

// How many SQLite connections the guard saw opened on the calling thread so far: a driver
// that opens one without it (a statically linked SQLite, a build without the guard's
// exported entry points) leaves this unchanged.
std::uint64_t OpenedOnThisThread() noexcept;

// Whether `name` is one of the file functions that are never registered.
bool IsFileFunctionName(std::string_view name) noexcept;

}  // namespace sqliteguard
