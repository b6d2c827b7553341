// One statement handle on an open connection: parameters, execution, and reading the
// result by column position (1-based), long values in chunks.
//
// Parameters: Bind copies the value into the statement, which keeps it until the
// parameter is bound again, ResetParams() or the statement goes; callers keep nothing
// alive. Bind calls SQLBindParameter at once and throws Error when the driver refuses.
// A statement must not outlive its connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/odbc/column_info.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/value.h"

namespace odbc {

// Default cap of one long value read by GetText/GetBytes: 16 MiB.
inline constexpr std::size_t kMaxLongData = 16u * 1024u * 1024u;

class Statement {
  public:
    // Throws Error when the connection is closed or no handle can be allocated. Takes the
    // connection's statement time-out.
    explicit Statement(Connection& connection);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    // Asks the driver to give up a statement that runs longer (SQL_ATTR_QUERY_TIMEOUT);
    // false when the driver refuses. The SQLite driver ignores it: there the statement
    // ends after that much work of the calling thread (platform/sqlite/driver_guard.h),
    // with Error "HY008" kEndedAtTimeOut; one that a stop ended (sqliteguard::StopScope)
    // with "HY008" kEndedByStop (error.h).
    bool SetQueryTimeout(int seconds) noexcept;

    void Prepare(std::u16string_view sql);
    // Executes the prepared statement with the bound parameters.
    void Execute();
    // Executes `sql` directly with the bound parameters.
    void ExecDirect(std::u16string_view sql);

    // Parameter n (1-based), declared by the value's kind: text as WVARCHAR (WLONGVARCHAR
    // beyond 4000 units), integer as BIGINT, double as DOUBLE, timestamp as TIMESTAMP,
    // bytes as VARBINARY (LONGVARBINARY beyond 8000), NULL as VARCHAR.
    void Bind(int n, Value value);
    // The same with the driver-side declaration given by the caller.
    void Bind(int n, Value value, const ParamType& type);
    void ResetParams();

    // Result sets.
    short ColumnCount();
    ColumnInfo Describe(int column);
    // SQL_DESC_AUTO_UNIQUE_VALUE of the column (an auto-increment column).
    bool IsAutoUnique(int column);
    // A numeric or text descriptor field of SQLColAttributeW (field ids of sqlext.h).
    std::int64_t NumericAttribute(int column, unsigned short field);
    std::u16string TextAttribute(int column, unsigned short field);

    // Moves to the next row; false at the end.
    bool Fetch();
    // Column values of the current row, each column read once, in increasing order for
    // drivers that require it; nullopt for NULL. Long values beyond `max` (units of text,
    // bytes) throw Error with SQLSTATE "22001".
    std::optional<std::u16string> GetText(int column, std::size_t max = kMaxLongData / 2);
    std::optional<Bytes> GetBytes(int column, std::size_t max = kMaxLongData);
    std::optional<std::int64_t> GetInt(int column);
    std::optional<double> GetDouble(int column);
    std::optional<Timestamp> GetTimestamp(int column);

    // Rows changed by the last INSERT, UPDATE or DELETE; -1 when unknown.
    std::int64_t RowCount();
    bool MoreResults();
    // Ends the current result set so that the statement can be executed again.
    void CloseCursor();

    // Catalog result sets (SQLTablesW, SQLColumnsW); nullopt passes a null pointer
    // (no restriction), an empty text restricts to "no catalog/schema".
    void Tables(const std::optional<std::u16string>& catalog,
                const std::optional<std::u16string>& schema,
                const std::optional<std::u16string>& table,
                const std::optional<std::u16string>& tableTypes);
    void Columns(const std::optional<std::u16string>& catalog,
                 const std::optional<std::u16string>& schema,
                 const std::optional<std::u16string>& table,
                 const std::optional<std::u16string>& column);

    // The SQLHSTMT.
    void* native() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace odbc
