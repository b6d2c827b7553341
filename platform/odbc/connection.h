// One ODBC connection with its own environment. Handles are allocated by Connect,
// so constructing a closed connection makes no ODBC call.
#pragma once

#include <string>
#include <string_view>

#include "platform/odbc/handle.h"

namespace odbc {

class Connection {
public:
    Connection() = default;
    // Disconnects when open; never throws.
    ~Connection();
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // SQLDriverConnectW with SQL_DRIVER_NOPROMPT: never a driver dialog. Throws Error
    // (the connection stays closed). A login time-out of 0 keeps the driver's default.
    // A connection to an SQLite database is kept only when the driver's file functions
    // (blob_import, blob_export) are absent from it and it cannot load extensions (see
    // platform/sqlite/driver_guard.h).
    void Connect(std::u16string_view connectString, int loginTimeoutSeconds = 0);
    // Disconnects and frees the handles; never throws.
    void Disconnect() noexcept;
    bool IsOpen() const { return static_cast<bool>(dbc_); }

    // Every statement made on this connection from now on asks the driver to give up
    // after `seconds` (SQL_ATTR_QUERY_TIMEOUT; for SQLite see Statement::SetQueryTimeout);
    // 0 = the driver's default. Kept across Connect and Disconnect.
    void SetStatementTimeout(int seconds) { statementTimeout_ = seconds > 0 ? seconds : 0; }
    int StatementTimeout() const { return statementTimeout_; }

    // Executes one statement without parameters or results.
    void Execute(std::u16string_view sql);

    // The driver's identifier quote character (SQL_IDENTIFIER_QUOTE_CHAR): usually "\"",
    // " " when the driver has none, empty when the call fails.
    std::u16string IdentifierQuote() const;
    // SQL_DBMS_NAME ("SQLite", "PostgreSQL").
    std::u16string DbmsName() const;

    // Manual commit mode and its ends; Transaction (transaction.h) wraps these.
    void SetAutoCommit(bool on);
    void Commit();
    void Rollback();

    // The SQLHDBC, null while closed.
    void* native() const { return dbc_.get(); }

private:
    // Throws Error unless an SQLite connection was opened through the guard and lacks what
    // it keeps away; other databases pass.
    void RefuseUnguardedSqlite(bool openedThroughGuard);
    std::u16string InfoText(unsigned short infoType) const;

    Handle env_;
    Handle dbc_;
    int statementTimeout_ = 0;
};

}  // namespace odbc
