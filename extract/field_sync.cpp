/*
 * Rebuilds a connection's field list from its target table. SyncFieldList reads the stored FIELDS,
 * connect string and table under the configuration database's lock, then hands them to
 * BuildSyncedFields, which opens the target, runs a sample query, turns the result columns into
 * fields, corrects text-described columns from the catalogue, merges the stored settings and
 * writes the new text. The new text is stored only when every step succeeded.
 */
#include "extract/field_sync.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "core/config/blob_text.h"
#include "core/config/config_setup.h"
#include "core/config/connection_store.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "extract/declared_types.h"
#include "extract/end_tokens.h"
#include "extract/field_context.h"
#include "extract/field_definitions.h"
#include "extract/sql_identifier.h"
#include "extract/target_connect.h"
#include "extract/target_database.h"
#include "extract/target_session.h"
#include "platform/odbc/error.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

// Column attribute asked of the driver; a value of 1 marks an auto-increment column.
constexpr unsigned short kAutoUniqueValue = 11;  // SQL_DESC_AUTO_UNIQUE_VALUE

// The query with %s where the table goes.
std::u16string_view SampleFormat(std::u16string_view connectString) {
    static constexpr std::u16string_view kFormats[][2] = {
        {u"{mysql odbc", u"SELECT * FROM %s LIMIT 2"},
        {u"{sql server", u"SELECT TOP 2 * FROM %s"},
        {u"{microsoft access", u"SELECT TOP 2 * FROM %s"},
        {u"{microsoft excel", u"SELECT TOP 10 * FROM %s"},
        {u"{plovex_select", u"SELECT * FROM %s FETCH FIRST 2 ROWS ONLY"},
        {u"{plovex_comp", u"SELECT * FROM %s"},
    };
    // Matching ignores case and takes the first fragment in table order; with none, "SELECT TOP
    // 10" is used.
    const std::u16string cs = txt::Trim(txt::ToLower(connectString));
    for (const auto& f : kFormats) {
        if (txt::Contains(cs, f[0])) {
            return f[1];
        }
    }
    return u"SELECT TOP 10 * FROM %s";
}

}  // namespace

std::u16string SampleSelect(std::u16string_view table, std::u16string_view connectString) {
    // The brackets are fixed here; SampleQuery uses the driver's quote character instead.
    return txt::Format(SampleFormat(connectString), u"[" + std::u16string(table) + u"]");
}

std::optional<std::u16string> SampleQuery(std::u16string_view table,
                                          std::u16string_view connectString,
                                          std::u16string_view quote) {
    const auto name = QuoteIdentifier(table, quote);
    if (!name) {
        return std::nullopt;
    }
    return txt::Format(SampleFormat(connectString), *name);
}

std::optional<odbc::Statement> OpenSampleQuery(odbc::Connection& connection,
                                               std::u16string_view table,
                                               std::u16string_view connectString) {
    std::u16string quote;
    try {
        // A driver error here is not fatal: the query is then built with an empty quote.
        quote = connection.IdentifierQuote();
    } catch (const odbc::Error&) {
        quote.clear();
    }
    // The connect string's own dialect first, then three fixed ones; the first statement that
    // executes is returned still open, so the caller can describe its columns.
    for (const std::u16string_view dialect :
         {connectString, std::u16string_view(u"{mysql odbc"),
          std::u16string_view(u"{plovex_select"), std::u16string_view(u"{plovex_comp")}) {
        const auto query = SampleQuery(table, dialect, quote);
        if (!query) {
            // Quoting does not depend on the dialect, so a name that cannot be quoted ends the
            // loop at once.
            return std::nullopt;
        }
        try {
            odbc::Statement statement(connection);
            statement.ExecDirect(*query);
            return statement;
        } catch (const odbc::Error& e) {
            // A locked target or a statement out of time is no matter of dialect.
            if (IsLockedTarget(e.state(), e.text())) {
                throw;
            }
        }
    }
    return std::nullopt;
}

bool AppendResultColumns(DBFieldsContext& ctx, odbc::Statement& statement, CAppState& state) {
    bool ok = true;
    const int count = statement.ColumnCount();
    const std::u16string defaultEnd = DefaultEndToken(state);
    for (int i = 0; i < count; ++i) {
        const odbc::ColumnInfo info = statement.Describe(i + 1);
        if (info.name.empty()) {
            ok = false;
        }
        FieldDefinition f;
        // Only a reported value of exactly 1 is stored as nullable.
        f.nullable = info.nullable == 1 ? 1 : 0;
        f.name = info.name;
        // Sizes above the 32-bit range are clamped to its largest value.
        f.precision = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(info.columnSize, std::numeric_limits<std::uint32_t>::max()));
        f.scale = info.decimalDigits;
        f.sqlType = info.sqlType;
        f.mode = srcmode::kLabelText;
        bool autoIncrement = false;
        try {
            autoIncrement = statement.NumericAttribute(i + 1, kAutoUniqueValue) == 1;
        } catch (const odbc::Error&) {
            ok = false;
        }
        f.autoIncrement = autoIncrement ? 1 : 0;
        f.endText = autoIncrement ? std::u16string() : defaultEnd;
        ctx.AppendField(f);
    }
    return ok;
}

bool ReadTableColumns(DBFieldsContext& ctx, odbc::Connection& connection, std::u16string_view table,
                      std::u16string_view connectString, CAppState& state) {
    bool complete = false;
    {
        auto statement = OpenSampleQuery(connection, table, connectString);
        if (!statement) {
            return false;
        }
        complete = AppendResultColumns(ctx, *statement, state);
    }
    // The sample query's statement is closed before the catalogue is asked.
    ApplyDeclaredTypes(ctx, connection, table);
    // Catalogue errors in ApplyDeclaredTypes never change `complete`, which speaks for the result
    // columns alone.
    return complete;
}

std::optional<std::u16string> BuildSyncedFields(std::u16string_view storedFields,
                                                std::u16string_view connectString,
                                                std::u16string_view table, CAppState& state,
                                                bool inRun) {
    // Without a stored list nothing is built, so a list is only ever rebuilt here, never made from
    // nothing.
    if (storedFields.empty() || connectString.empty() || table.empty()) {
        return std::nullopt;
    }
    DBFieldsContext ctx;
    odbc::Connection connection;
    try {
        // Read only: a missing SQLite file is not made.
        if (inRun) {
            ConnectRunTarget(connection, connectString, state, true);
        } else {
            ConnectTarget(connection, connectString, TargetOptionsOf(state, true));
        }
    } catch (const odbc::Error&) {
        return std::nullopt;
    }
    // The clock starts after connecting, so the wait noted covers only reading the columns.
    const auto start = std::chrono::steady_clock::now();
    try {
        if (!ReadTableColumns(ctx, connection, table, connectString, state)) {
            return std::nullopt;
        }
    } catch (const odbc::Error& e) {
        if (inRun) {
            // The refresh does not wait again; the wait counts for the session.
            NoteLockWait(state, e, std::chrono::steady_clock::now() - start);
        }
        return std::nullopt;
    }
    // The table gives column order, names and types; the stored text gives mode, label, end text,
    // default and jump text. Stored fields whose column is gone are not carried over.
    MergeFieldDefinitions(ctx, storedFields, state);
    return WriteFieldDefinitions(ctx);
}

bool SyncFieldList(CAppState& state, int id, bool inRun) {
    std::u16string stored;
    std::u16string connectString;
    std::u16string table;
    {
        // Held only for this block, covering the database's opening and the record read.
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            return false;
        }
        try {
            CZARVINDO_CONNECTS rs(state.configDatabase);
            if (!OpenById(rs, id)) {
                return false;
            }
            // With no record all three strings stay empty, so BuildSyncedFields gives nothing and
            // the call returns false.
            if (!rs.IsEOF()) {
                stored = ReadBlobText(rs.m_FIELDS);
                // The connect string is stored enciphered and read with the session's passphrase.
                connectString = DecryptText(ReadBlobText(rs.m_ODBC), state.cryptPassphrase);
                table = rs.m_TABLE;
            }
        } catch (const odbc::Error&) {
            return false;
        }
    }
    // The target is read without holding the configuration database.
    const auto fields = BuildSyncedFields(stored, connectString, table, state, inRun);
    // Success also needs SetConnectionFields to return exactly 1.
    return fields && SetConnectionFields(state, id, *fields) == 1;
}
