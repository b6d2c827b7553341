// The table dialog's work on the target: the list of its tables, which list entry a
// table name selects, and the columns of a table as rows for the column list and as
// field definitions merged with the connection's stored ones. Blocking; the dialog runs
// these on a worker thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/app_state.h"
#include "extract/field_context.h"

// Tables, views, aliases and synonyms in catalogue order; for an Excel target also system
// tables, and only names holding "$". Nothing when the target or its catalogue cannot be
// read (a target without tables gives an empty list). The target is opened for reading with
// the target time-outs of the settings (no SQLite file is made), here and in
// LoadTableColumns.
std::optional<std::vector<std::u16string>> ListTargetTables(std::u16string_view connectString,
                                                            const CAppState& state = AppState());

// The entry a table name selects: the first that equals it (letter case ignored), else
// the first that begins with it; -1 for none or an empty name.
int SelectTableEntry(const std::vector<std::u16string>& entries, std::u16string_view table);

struct ColumnRow {
    std::u16string name;
    std::u16string type;      // DescribeColumnType
    std::u16string nullable;  // UI text #256 or #257
    bool operator==(const ColumnRow&) const = default;
};

struct TableColumns {
    std::vector<ColumnRow> rows;
    std::vector<FieldDefinition> fields;
};

// The columns of `table` (through the sample query and its fallbacks), with the settings
// of `storedFields` carried over by column name. Empty for an empty name or a target
// that cannot be read.
TableColumns LoadTableColumns(std::u16string_view connectString, std::u16string_view table,
                              std::u16string_view storedFields, CAppState& state);
