/*
 * Connects to the configuration database after refusing files that are not this user's. It keeps
 * the shared connection, a second short-wait connection and a cache of prepared statements for
 * each. Every member that touches the connections takes the recursive lock first, so a caller
 * already holding Lock() can call them again on the same thread. Cached statements live until
 * Close(), which releases them before disconnecting.
 */
#include "core/config/config_database.h"

#include <thread>

#include "core/config/config_file_owner.h"
#include "platform/odbc/connect_string.h"
#include "platform/odbc/error.h"
#include "platform/text/utf.h"

// Only the Database value of the connect string is checked; a connect string without one goes
// straight to the driver. The refusal is thrown as odbc::Error, so callers handle it as any
// connect failure.
void ConnectConfigDatabase(odbc::Connection& connection, std::u16string_view connectString) {
    // The driver would follow a link or open another user's file at the database's place.
    if (const auto file = odbc::FirstConnectValue(connectString, u"Database")) {
        if (const auto foreign = ForeignConfigFile(txt::ToUtf8(*file))) {
            throw odbc::Error(u"HY000", 0, ConfigFileRefusalLine(*foreign), "config_database");
        }
    }
    connection.SetStatementTimeout(kConfigStatementSeconds);
    connection.Connect(connectString);
}

void ConfigDatabase::Open(std::u16string_view connectString) {
    const auto lock = Lock();
    ConnectConfigDatabase(connection_, connectString);
}

// Tries once at the start, then every 10 ms until the deadline has passed, so it can return up to
// one poll after `wait`. With 35 ms it tries at about 0, 10, 20, 30 and 40 ms; a wait of zero
// makes exactly one try.
std::unique_lock<std::recursive_mutex> ConfigDatabase::LockWithin(std::chrono::milliseconds wait) {
    constexpr auto kPoll = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPoll);
        lock.try_lock();
    }
    return lock;
}

void ConfigDatabase::Close() noexcept {
    const auto lock = Lock();
    // Each statement map is released before the connection its statements were made on is
    // disconnected, and the short-wait pair goes first.
    preparedShortWait_.clear();
    shortWait_.Disconnect();
    prepared_.clear();
    connection_.Disconnect();
}

odbc::Statement& ConfigDatabase::PrepareOn(odbc::Connection& connection, Statements& statements,
                                           std::u16string_view sql) {
    // Looked up by the SQL text itself; the map's transparent comparator takes the string_view
    // without building a string.
    if (const auto it = statements.find(sql); it != statements.end()) {
        return *it->second;
    }
    auto statement = std::make_unique<odbc::Statement>(connection);
    // If Prepare throws, nothing is stored, so the same text is prepared again on the next call.
    statement->Prepare(sql);
    return *statements.emplace(std::u16string(sql), std::move(statement)).first->second;
}

odbc::Statement& ConfigDatabase::Prepared(std::u16string_view sql) {
    const auto lock = Lock();
    return PrepareOn(connection_, prepared_, sql);
}

odbc::Statement& ConfigDatabase::PreparedShortWait(std::u16string_view connectString,
                                                   std::u16string_view sql) {
    const auto lock = Lock();
    // The connect string counts only on the first call after Close(). While the second connection
    // stays open, later strings are ignored.
    if (!shortWait_.IsOpen()) {
        ConnectConfigDatabase(shortWait_, connectString);
    }
    return PrepareOn(shortWait_, preparedShortWait_, sql);
}
