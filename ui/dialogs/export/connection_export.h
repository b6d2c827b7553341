// One connection written to a file of its own and read back as a new connection: an
// SQLite file ("*.quib.db") with the one table ZARVINDO_EXPORT, a copy of the
// connection's row without its account.
#pragma once

#include <string>
#include <string_view>

class CAppState;

inline constexpr std::u16string_view kExportTable = u"ZARVINDO_EXPORT";
inline constexpr std::u16string_view kExportSuffix = u".quib.db";

enum class ExportResult {
    Written,           // #532 / #531 by the caller
    ConfigFileName,    // the name of the configuration database: #536 / #531
    UnusablePath,      // ";", "{" or "}" in the path
    CannotCreate,      // the file cannot be made or opened: no message
    TableNotCreated,   // #533 / #531
    NoConfigDatabase,  // no message
    CopyFailed,        // no message
};

// Writes the connection to `path` through a temporary file in the same folder that
// replaces `path` only when complete (the caller has confirmed replacing an existing
// file). A connection ID without a row writes an empty table.
ExportResult ExportConnection(CAppState& state, int connectionId, const std::u16string& path);

enum class ImportStatus {
    NotRead,   // the file cannot be opened as an SQLite file: no message
    Empty,     // no export table, one without the columns of a connection, or no row:
               // #535 / #534
    NotPlain,  // the export table is a view, a virtual table or has computed columns:
               // nothing is read from it; #1547 / #534
    Imported,
    TextTooLong,  // a text of the row is longer than its column allows; nothing is added:
                  // #1538 / #534
    Refused,      // the configuration database refused the row; nothing is added:
                  // #1548 + reason / #534
};

struct ImportResult {
    ImportStatus status = ImportStatus::NotRead;
    int newId = -1;  // -1 when the row could not be stored
    // The file's target connect string was not known to be harmless here
    // (odbc::IsHarmlessConnectString) and was dropped: #1532 / #534.
    bool connectStringCleared = false;
    // Refused: why, in words fit for a box (the driver's text with secrets masked).
    std::u16string reason;
};

// Adds the first row of the file's table as a new connection without account. The file
// is read as data only (platform/sqlite/untrusted_row_copy.h), never through the ODBC
// driver.
ImportResult ImportConnection(CAppState& state, const std::u16string& path);
