// Row access to one table of the configuration database, in the manner of a dynaset:
// Open selects the IDs of the rows that match `filter` in `sort` order; each row's bound
// columns are read into the members when it becomes current. Edit/AddNew, member
// changes and Update write a row; Delete removes the current one.
//
// Constructed on the shared ConfigDatabase, a recordset holds its lock for its whole
// life. Every failing database call throws odbc::Error; values the columns cannot hold
// (text over 255 units, bytes over 16 MiB) make Update throw with SQLSTATE "22001".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/blob_text.h"
#include "core/config/config_schema.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/value.h"
#include "platform/text/clock.h"

class ConfigDatabase;
class FieldExchange;
namespace odbc {
class Statement;
}

// The SQLSTATE of an added row that the database did not keep.
inline constexpr std::u16string_view kRowNotAddedState = u"ZV001";

// A time as the configuration database stores it ("YYYY-MM-DD HH:MM:SS", local time),
// for filter parameters.
odbc::Value ConfigTimeParam(txt::Time t);

class ConfigRecordset {
  public:
    virtual ~ConfigRecordset();
    ConfigRecordset(const ConfigRecordset&) = delete;
    ConfigRecordset& operator=(const ConfigRecordset&) = delete;

    // The row condition, an SQL expression whose values are "?" markers bound from
    // `filterParams` in order; never text formatted from values. Empty: all rows.
    std::u16string filter;
    std::vector<odbc::Value> filterParams;
    // ORDER BY expression, as "[NAME] ASC"; empty: the database's order. A sort on one text
    // column orders by name (name_order.h), not by the database's raw text order.
    std::u16string sort;

    // Selects the rows and reads the first. `table` names another table with the same
    // columns (the export file); empty: the recordset's own table. On failure the
    // recordset is closed.
    void Open(std::u16string_view table = {});
    bool IsOpen() const { return open_; }
    // No current row: not open, no rows, or moved past the last one.
    bool IsEOF() const;
    void MoveNext();
    // Selects again with the current filter and sort.
    void Requery();
    void Close() noexcept;

    // Starts a new row: every member is NULL until it is set.
    void AddNew();
    // Starts changing the current row.
    void Edit();
    // Writes the new row, or the changed members of the current row. The row that was
    // current before is read again. A new row that the database did not keep (a trigger
    // dropped it) throws odbc::Error with kRowNotAddedState.
    void Update();
    // The ID of the row the last Update after AddNew added; -1 before.
    std::int64_t AddedId() const { return addedId_; }
    // Deletes the current row; move on before reading again.
    void Delete();

    // NULL state of a bound member (by address) in the current row.
    bool IsFieldNull(const void* member) const;
    // Writes NULL (or, with false, the member's value) for the member at Update.
    void SetFieldNull(const void* member, bool null = true);
    // Writes the member's value at Update even when it looks unchanged. A NULL column
    // reads as 0, empty or time 0; giving its member that same value changes nothing
    // unless this is called. (In a new row, every member set to a value is written,
    // except empty texts and byte arrays.)
    void SetFieldDirty(const void* member);

  protected:
    ConfigRecordset(ConfigDatabase& db, const SchemaTable& table);
    ConfigRecordset(odbc::Connection& db, const SchemaTable& table);

    // Lists the bound members in column order (called once, on first use).
    virtual void DoFieldExchange(FieldExchange& fx) = 0;

  private:
    friend class FieldExchange;
    struct Field;
    enum class Mode { None, Edit, AddNew };

    void BindFields();
    Field& FieldOf(const void* member);
    const Field* FindField(const void* member) const;
    void SelectKeys();
    std::int64_t KeptRowId(odbc::Statement& st);
    void ReadCurrent();
    bool ReadRow(std::int64_t id);
    std::u16string TableSql() const;

    std::unique_lock<std::recursive_mutex> lock_;
    odbc::Connection& db_;
    const SchemaTable& schema_;
    std::u16string table_;
    std::vector<Field> fields_;
    bool bound_ = false;
    bool open_ = false;
    std::unique_ptr<odbc::Statement> rowStatement_;
    std::vector<std::int64_t> keys_;
    std::size_t position_ = 0;
    bool deleted_ = false;
    Mode mode_ = Mode::None;
    std::int64_t addedId_ = -1;
};

// What DoFieldExchange declares: one call per bound column, in column order.
class FieldExchange {
  public:
    void Long(std::u16string_view column, std::int32_t& member);
    void Text(std::u16string_view column, std::u16string& member);
    void Bytes(std::u16string_view column, ByteArray& member);
    void Time(std::u16string_view column, txt::Time& member);

  private:
    friend class ConfigRecordset;
    explicit FieldExchange(ConfigRecordset& rs) : rs_(rs) {}
    void Add(std::u16string_view column, ColumnKind kind, void* member);
    ConfigRecordset& rs_;
};

// Opens `rs` on the row with this ID (no current row when there is none); false when the
// open fails.
bool OpenById(ConfigRecordset& rs, int id);

// Deletes the row with this ID: 1 when it is gone (or never was), 0 when that fails.
int DeleteById(ConfigRecordset& rs, int id);
