// Keeping a connection's field definitions in step with the columns of its target
// table: a small sample query on the table, and the field list built from its result
// columns with the user's settings carried over by column name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state/app_state.h"
#include "platform/odbc/statement.h"

class DBFieldsContext;

// The sample query in the dialect the connect string suggests, the table in brackets:
// "SELECT * FROM [orders] LIMIT 2" for "{mysql odbc", ... "SELECT TOP 10 * FROM [orders]"
// when no driver fragment is found.
std::u16string SampleSelect(std::u16string_view table, std::u16string_view connectString);

// The same query as it is executed: the table quoted with the driver's quote character
// (sql_identifier.h); nothing when the name cannot be quoted safely.
std::optional<std::u16string> SampleQuery(std::u16string_view table,
                                          std::u16string_view connectString,
                                          std::u16string_view quote);

// Runs the sample query on `connection`, falling back to the "{mysql odbc",
// "{plovex_select" and "{plovex_comp" dialects; nothing when all four fail. A locked
// target or a statement out of time throws its odbc::Error without trying further.
std::optional<odbc::Statement> OpenSampleQuery(odbc::Connection& connection,
                                               std::u16string_view table,
                                               std::u16string_view connectString);

// Appends one field per result column: nullability, name, size, scale, SQL type, mode
// 1000, and either auto-increment (no label, no end text) or the default end text.
// False when a column has no name or its auto-increment attribute cannot be read (such
// a column counts as not auto-increment).
bool AppendResultColumns(DBFieldsContext& ctx, odbc::Statement& statement,
                         CAppState& state = AppState());

// The columns of `table` as every place describes them: the result columns of its sample
// query (OpenSampleQuery, AppendResultColumns), then a column described as text but
// declared as a number, date or truth value with the declared type (declared_types.h).
// False when no sample query runs or a column cannot be read; `ctx` then holds the
// columns that were read.
bool ReadTableColumns(DBFieldsContext& ctx, odbc::Connection& connection, std::u16string_view table,
                      std::u16string_view connectString, CAppState& state = AppState());

// Rebuilds the FIELDS of connection `id` from its target table's columns, keeping the
// user's settings per column name, and stores it. False, with nothing stored, when the
// connection has no field list, target or table yet, or the target cannot be read.
// Logs nothing; with `inRun` (on the run worker) its connect and waits count for the
// connection's session, which logs the beginning of a wait for a locked target
// (target_session.h).
bool SyncFieldList(CAppState& state, int id, bool inRun = false);

// The new FIELDS text for a table: its columns (ReadTableColumns), with the settings of
// `storedFields` merged in. Nothing when the target cannot be opened, no sample query
// runs or a column cannot be read. The target is opened for reading (no SQLite file is
// made), within the connection's session when `inRun`.
std::optional<std::u16string> BuildSyncedFields(std::u16string_view storedFields,
                                                std::u16string_view connectString,
                                                std::u16string_view table,
                                                CAppState& state = AppState(), bool inRun = false);
