/*
 * Each target function opens its own ODBC connection with ConnectTarget and the state's target
 * options. ListTargetTables reads the catalogue's table names. SelectTableEntry matches a name
 * against such a list without touching the database. LoadTableColumns reads a table's columns into
 * a DBFieldsContext, describes them as rows and then merges the stored field settings. ODBC errors
 * come back as nullopt or as an empty or partial result, never as an exception.
 */
#include "ui/dialogs/table/table_columns.h"

#include "extract/column_description.h"
#include "extract/field_definitions.h"
#include "extract/field_sync.h"
#include "extract/table_catalogue.h"
#include "extract/target_connect.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/text/text.h"

namespace {

// Catalogue rows read at most.
constexpr std::size_t kMaxTables = 10000;

}  // namespace

std::optional<std::vector<std::u16string>> ListTargetTables(std::u16string_view connectString,
                                                            const CAppState& state) {
    std::vector<std::u16string> names;
    // Excel is detected case-insensitively by "*.XLS" anywhere in the connect string, so "*.xlsx"
    // matches too.
    const bool excel = txt::Contains(txt::ToUpper(connectString), u"*.XLS");
    try {
        odbc::Connection db;
        ConnectTarget(db, connectString, TargetOptionsOf(state, true));
        // The SQLite driver lists no tables of a file that is no database: it is not read.
        ReadCatalogue(db);
        CTables tables(db);
        tables.typeFilter = excel ? u"'VIEW', 'TABLE', 'ALIAS', 'SYNONYM', 'SYSTEM TABLE'"
                                  : u"'VIEW', 'TABLE', 'ALIAS', 'SYNONYM'";
        if (!tables.Open()) {
            return std::nullopt;
        }
        // At most kMaxTables names are kept; skipped Excel entries do not count toward the limit.
        for (; !tables.IsEOF() && names.size() < kMaxTables; tables.MoveNext()) {
            // For Excel, only non-empty names holding "$" are kept.
            if (excel && (tables.tableName.empty() || !txt::Contains(tables.tableName, u"$"))) {
                continue;
            }
            names.push_back(tables.tableName);
        }
    } catch (const odbc::Error&) {
        // An error partway through drops the names gathered so far.
        return std::nullopt;
    }
    return names;
}

int SelectTableEntry(const std::vector<std::u16string>& entries, std::u16string_view table) {
    if (table.empty()) {
        return -1;
    }
    // The exact pass runs first, so it wins over an earlier prefix match. With entries
    // {"orders_old", "Orders"}, "orders" gives 1, while "ord" gives 0.
    const std::u16string wanted = txt::ToLower(table);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (txt::ToLower(entries[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (txt::StartsWith(txt::ToLower(entries[i]), wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TableColumns LoadTableColumns(std::u16string_view connectString, std::u16string_view table,
                              std::u16string_view storedFields, CAppState& state) {
    TableColumns result;
    if (table.empty()) {
        return result;
    }
    DBFieldsContext ctx;
    try {
        odbc::Connection db;
        ConnectTarget(db, connectString, TargetOptionsOf(state, true));
        // Columns are taken as they come, also one that could not be read whole.
        ReadTableColumns(ctx, db, table, connectString, state);
    } catch (const odbc::Error&) {
    }
    // Rows describe the columns as read, before MergeFieldDefinitions; fields are taken after the
    // merge.
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        result.rows.push_back(
            {ctx.TNAME[i], DescribeColumnType(i, ctx, state), DescribeNullable(i, ctx)});
    }
    MergeFieldDefinitions(ctx, storedFields, state);
    for (std::size_t i = 0; i < ctx.FieldCount(); ++i) {
        result.fields.push_back(ctx.Field(i));
    }
    return result;
}
