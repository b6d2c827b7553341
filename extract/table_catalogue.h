// The ODBC table catalogue of a data source as a row set: one row per table, view or
// other catalogue object, optionally filtered.
#pragma once

#include <memory>
#include <string>

namespace odbc {
class Connection;
class Statement;
}  // namespace odbc

class CTables {
  public:
    // Works on `database`, which the caller keeps open while the row set is used.
    explicit CTables(odbc::Connection& database);
    ~CTables();
    CTables(const CTables&) = delete;
    CTables& operator=(const CTables&) = delete;

    // Row values (at most 255 characters each).
    std::u16string tableQualifier;
    std::u16string tableOwner;
    std::u16string tableName;
    std::u16string tableType;
    std::u16string remarks;

    // Filters set between construction and Open; empty = none. The type filter is a
    // comma-separated list of table types, quoted or not ("'VIEW', 'TABLE'").
    std::u16string qualifierFilter;
    std::u16string ownerFilter;
    std::u16string nameFilter;
    std::u16string typeFilter;

    // Runs the catalogue call and moves to the first row. False when the database is not
    // open; odbc::Error when the driver refuses the call.
    bool Open();
    bool IsOpen() const;
    bool IsEOF() const { return eof_; }
    // The next row; the end is reached when IsEOF() turns true.
    void MoveNext();
    void Close();

  private:
    void Fetch();

    odbc::Connection& database_;
    std::unique_ptr<odbc::Statement> statement_;
    bool eof_ = true;
};

// "'VIEW', 'TABLE'" as drivers take it: "VIEW,TABLE".
std::u16string NormalizeTableTypes(const std::u16string& typeFilter);

// Reads the table catalogue of the open `database` (its first row; for SQLite the whole
// schema). The SQLite driver opens a file only when it is first read, so a file that is no
// database (another kind of file, zeros, a database cut short) fails here, not at the
// connect. Throws odbc::Error.
void ReadCatalogue(odbc::Connection& database);
