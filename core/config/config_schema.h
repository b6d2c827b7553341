// The three tables of the configuration database, column by column in their created
// order, and the SQLite statements that create them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ColumnKind {
    Id,     // INTEGER PRIMARY KEY AUTOINCREMENT: IDs are never reused
    Long,   // INTEGER, 32-bit signed
    Text,   // VARCHAR(255): at most 255 UTF-16 units
    Bytes,  // BLOB: at most 16 MiB
    Time,   // DATETIME: "YYYY-MM-DD HH:MM:SS" local time
};

struct SchemaColumn {
    std::u16string name;
    ColumnKind kind;
};

struct SchemaTable {
    std::u16string name;
    std::vector<SchemaColumn> columns;
};

inline constexpr std::size_t kMaxTextUnits = 255;
inline constexpr std::size_t kMaxBlobBytes = 16u * 1024u * 1024u;

const SchemaTable& AccountsTable();  // ZARVINDO_ACCOUNTS, 50 columns
const SchemaTable& ConnectsTable();  // ZARVINDO_CONNECTS, 52 columns
const SchemaTable& EmlTable();       // ZARVINDO_EML, 18 columns

// "CREATE TABLE IF NOT EXISTS" for the table, under `name` when given (the export file
// holds the connection columns under another name).
std::u16string CreateTableSql(const SchemaTable& table, std::u16string_view name = {});

// The history index that keeps the duplicate check of a run independent of the
// history's size.
std::u16string CreateHistoryIndexSql();

// An identifier between double quotes, inner quotes doubled.
std::u16string QuoteIdentifier(std::u16string_view name);
