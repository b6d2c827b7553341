/*
 * Gives each configuration table a recordset that binds members to columns, walks rows by ID and
 * writes changes back. Open selects the IDs matching filter and sort once and keeps them in keys_,
 * then reads each row by ID through one prepared statement; MoveNext and Requery step through or
 * reselect that list. Edit or AddNew takes a snapshot of every member, and Update writes only the
 * columns that changed, were marked dirty or were set to NULL, then rereads the current row.
 * Delete removes the current row but keeps the position.
 */
#include "core/config/config_recordset.h"

#include <climits>
#include <optional>
#include <stdexcept>
#include <variant>

#include "core/config/config_database.h"
#include "core/config/name_order.h"
#include "platform/odbc/error.h"
#include "platform/odbc/statement.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

// Members of a new row hold these until set; a member still holding one stays NULL.
// Texts and byte arrays use the empty value.
constexpr std::int32_t kPseudoNullLong = INT32_MIN;
constexpr txt::Time kPseudoNullTime = INT64_MIN;

// Throws as odbc::Error, so callers' odbc::Error handlers, such as OpenById's, also catch these
// refusals.
[[noreturn]] void Refuse(std::u16string state, std::u16string text) {
    throw odbc::Error(std::move(state), 0, std::move(text), "config_recordset");
}

// The stored timestamp is read as local time, using only year through second.
txt::Time FromTimestamp(const odbc::Timestamp& ts) {
    txt::LocalTime lt;
    lt.year = ts.year;
    lt.month = ts.month;
    lt.day = ts.day;
    lt.hour = ts.hour;
    lt.minute = ts.minute;
    lt.second = ts.second;
    return txt::FromLocal(lt);
}

}  // namespace

namespace {

// A sort the recordset does itself: the text column's schema name and the direction.
struct TextSort {
    std::u16string column;
    bool descending = false;
};

// "[NAME] ASC", "\"NAME\" DESC" or "NAME" when NAME is a text column of the table.
std::optional<TextSort> TextColumnSort(std::u16string_view sort, const SchemaTable& table) {
    // Trimmed and upper-cased first. For example, "  [email] desc" becomes "[EMAIL] DESC", is
    // taken as descending, loses its brackets and matches a text column named EMAIL written in any
    // case.
    const std::u16string upper = txt::ToUpper(txt::Trim(sort));
    std::u16string_view s = upper;
    TextSort result;
    for (const std::u16string_view direction : {u" DESC", u" ASC"}) {
        if (s.size() > direction.size() && s.substr(s.size() - direction.size()) == direction) {
            result.descending = direction == u" DESC";
            s.remove_suffix(direction.size());
            break;
        }
    }
    // Removes blanks left before the direction word, as in "NAME  ASC".
    while (!s.empty() && s.back() == u' ') {
        s.remove_suffix(1);
    }
    if (s.size() >= 2 &&
        ((s.front() == u'[' && s.back() == u']') || (s.front() == u'"' && s.back() == u'"'))) {
        s = s.substr(1, s.size() - 2);
    }
    // A sort naming no text column, such as two columns or an expression, gives nothing here and
    // goes to ORDER BY unchanged.
    for (const auto& c : table.columns) {
        if (c.kind == ColumnKind::Text && txt::ToUpper(c.name) == s) {
            result.column = c.name;
            return result;
        }
    }
    return std::nullopt;
}

}  // namespace

// Times are sent to the database as local-time text in the form year-month-day hour:minute:second.
odbc::Value ConfigTimeParam(txt::Time t) {
    return txt::FormatLocal(t, "%Y-%m-%d %H:%M:%S");
}

// Binds one member to its column. `null` is the state last read from the database, `saved` is the
// snapshot taken by Edit or AddNew, and `dirty` and `setNull` are the marks set through
// SetFieldDirty and SetFieldNull.
struct ConfigRecordset::Field {
    std::u16string column;
    ColumnKind kind = ColumnKind::Long;
    void* member = nullptr;
    bool null = true;
    bool dirty = false;
    bool setNull = false;
    std::variant<std::int32_t, std::u16string, ByteArray, txt::Time> saved;

    std::int32_t& AsLong() const { return *static_cast<std::int32_t*>(member); }
    std::u16string& AsText() const { return *static_cast<std::u16string*>(member); }
    ByteArray& AsBytes() const { return *static_cast<ByteArray*>(member); }
    txt::Time& AsTime() const { return *static_cast<txt::Time*>(member); }

    // Called by Edit and AddNew. Changed compares against this snapshot, and the marks are cleared
    // so that only later calls count.
    void Save() {
        switch (kind) {
            case ColumnKind::Id:
            case ColumnKind::Long:
                saved.emplace<std::int32_t>(AsLong());
                break;
            case ColumnKind::Text:
                saved.emplace<std::u16string>(AsText());
                break;
            case ColumnKind::Bytes:
                saved.emplace<ByteArray>(AsBytes());
                break;
            case ColumnKind::Time:
                saved.emplace<txt::Time>(AsTime());
                break;
        }
        dirty = false;
        setNull = false;
    }

    bool Changed() const {
        switch (kind) {
            case ColumnKind::Id:
            case ColumnKind::Long:
                return std::get<std::int32_t>(saved) != AsLong();
            case ColumnKind::Text:
                return std::get<std::u16string>(saved) != AsText();
            case ColumnKind::Bytes:
                return std::get<ByteArray>(saved) != AsBytes();
            case ColumnKind::Time:
                return std::get<txt::Time>(saved) != AsTime();
        }
        return false;
    }

    // Used by AddNew. Because the value is saved right after, a member left alone compares
    // unchanged, and its column is left out of the INSERT.
    void SetPseudoNull() {
        switch (kind) {
            case ColumnKind::Id:
            case ColumnKind::Long:
                AsLong() = kPseudoNullLong;
                break;
            case ColumnKind::Text:
                AsText().clear();
                break;
            case ColumnKind::Bytes:
                AsBytes().clear();
                break;
            case ColumnKind::Time:
                AsTime() = kPseudoNullTime;
                break;
        }
        null = true;
    }

    // The member's value for a statement, checked against the column's limits.
    odbc::Value Value() const {
        switch (kind) {
            case ColumnKind::Id:
            case ColumnKind::Long:
                return std::int64_t{AsLong()};
            case ColumnKind::Text:
                // IDs and numbers are widened to 64 bits. A text or byte array over its limit
                // throws odbc::Error before any statement runs.
                if (AsText().size() > kMaxTextUnits) {
                    Refuse(u"22001", u"Text longer than 255 characters for column " + column);
                }
                return AsText();
            case ColumnKind::Bytes:
                if (AsBytes().size() > kMaxBlobBytes) {
                    Refuse(u"22001", u"Data longer than 16 MiB for column " + column);
                }
                return AsBytes();
            case ColumnKind::Time:
                return ConfigTimeParam(AsTime());
        }
        return odbc::Null{};
    }
};

// Holds the database's lock for the recordset's whole life, so other threads' configuration work
// waits while it exists.
ConfigRecordset::ConfigRecordset(ConfigDatabase& db, const SchemaTable& table)
    : lock_(db.Lock()), db_(db.connection()), schema_(table), table_(table.name) {}

// Takes no lock: the caller keeps other users of the connection apart.
ConfigRecordset::ConfigRecordset(odbc::Connection& db, const SchemaTable& table)
    : db_(db), schema_(table), table_(table.name) {}

ConfigRecordset::~ConfigRecordset() {
    Close();
}

// The schema's kind is stored, so a Long member on the Id column stays Id and Update never writes
// it. The order of Add calls is the order of columns in the row SELECT and in ReadRow.
void FieldExchange::Add(std::u16string_view column, ColumnKind kind, void* member) {
    for (const auto& c : rs_.schema_.columns) {
        if (c.name == column) {
            const bool fits =
                c.kind == kind || (c.kind == ColumnKind::Id && kind == ColumnKind::Long);
            if (!fits) {
                throw std::logic_error("recordset member of the wrong kind");
            }
            ConfigRecordset::Field field;
            field.column = std::u16string(column);
            field.kind = c.kind;
            field.member = member;
            rs_.fields_.push_back(std::move(field));
            return;
        }
    }
    throw std::logic_error("recordset column not in the table");
}

void FieldExchange::Long(std::u16string_view column, std::int32_t& member) {
    Add(column, ColumnKind::Long, &member);
}
void FieldExchange::Text(std::u16string_view column, std::u16string& member) {
    Add(column, ColumnKind::Text, &member);
}
void FieldExchange::Bytes(std::u16string_view column, ByteArray& member) {
    Add(column, ColumnKind::Bytes, &member);
}
void FieldExchange::Time(std::u16string_view column, txt::Time& member) {
    Add(column, ColumnKind::Time, &member);
}

// DoFieldExchange runs once per recordset; running it again would append every field a second
// time.
void ConfigRecordset::BindFields() {
    if (bound_) {
        return;
    }
    FieldExchange fx(*this);
    DoFieldExchange(fx);
    bound_ = true;
}

// Binds first, so SetFieldNull and SetFieldDirty work even before Open.
ConfigRecordset::Field& ConfigRecordset::FieldOf(const void* member) {
    BindFields();
    for (auto& f : fields_) {
        if (f.member == member) {
            return f;
        }
    }
    throw std::logic_error("not a bound recordset member");
}

// Does not bind, since it is const: before the first Open or mark, IsFieldNull finds nothing and
// throws.
const ConfigRecordset::Field* ConfigRecordset::FindField(const void* member) const {
    for (const auto& f : fields_) {
        if (f.member == member) {
            return &f;
        }
    }
    return nullptr;
}

std::u16string ConfigRecordset::TableSql() const {
    return QuoteIdentifier(table_);
}

void ConfigRecordset::Open(std::u16string_view table) {
    Close();
    BindFields();
    // An empty `table` uses the schema's table name; another name reads the same columns from a
    // table of that name.
    table_ = table.empty() ? schema_.name : std::u16string(table);
    std::u16string columns;
    for (const auto& f : fields_) {
        columns += (columns.empty() ? u"" : u", ") + QuoteIdentifier(f.column);
    }
    try {
        // The row statement is prepared once per Open and reused for every row by binding the ID.
        rowStatement_ = std::make_unique<odbc::Statement>(db_);
        rowStatement_->Prepare(u"SELECT " + columns + u" FROM " + TableSql() +
                               u" WHERE \"ID\" = ?");
        // The keys are selected before open_ is set; ReadCurrent then loads the first key whose
        // row still exists.
        SelectKeys();
        open_ = true;
        ReadCurrent();
    } catch (const odbc::Error&) {
        // A recordset that failed to open is closed, even when only its first row could
        // not be read.
        Close();
        throw;
    }
}

void ConfigRecordset::SelectKeys() {
    // A sort on one text column is done here, in name order (name_order.h): the database
    // would sort by raw code units.
    const auto textSort = TextColumnSort(sort, schema_);
    std::u16string sql = u"SELECT \"ID\"";
    if (textSort) {
        sql += u", \"" + textSort->column + u"\"";
    }
    sql += u" FROM " + TableSql();
    // The filter text goes in verbatim inside parentheses.
    if (!filter.empty()) {
        sql += u" WHERE (" + filter + u")";
    }
    if (!sort.empty() && !textSort) {
        sql += u" ORDER BY " + sort;
    }
    odbc::Statement st(db_);
    // Each ? marker in the filter takes the filterParams entry of the same position, starting at
    // 1.
    for (std::size_t i = 0; i < filterParams.size(); ++i) {
        st.Bind(static_cast<int>(i + 1), filterParams[i]);
    }
    st.ExecDirect(sql);
    keys_.clear();
    std::vector<NamedRow> named;
    while (st.Fetch()) {
        const auto id = st.GetInt(1);
        // Rows whose ID is NULL are left out of the walk.
        if (!id) {
            continue;
        }
        if (textSort) {
            // A NULL text sorts as the empty text.
            named.push_back({*id, st.GetText(2).value_or(u"")});
        } else {
            keys_.push_back(*id);
        }
    }
    if (textSort) {
        keys_ = IdsInNameOrder(std::move(named), textSort->descending);
    }
    // Each new selection starts at the first key, with no pending Edit or AddNew.
    position_ = 0;
    deleted_ = false;
    mode_ = Mode::None;
}

// Reads the row at the current position; rows deleted since the keys were selected
// are skipped.
void ConfigRecordset::ReadCurrent() {
    deleted_ = false;
    // Example: with keys 4, 7 and 9, row 7 deleted and the position at 1, key 7 is erased and row
    // 9 is read at position 1. When no later row exists, IsEOF becomes true.
    while (position_ < keys_.size() && !ReadRow(keys_[position_])) {
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(position_));
    }
}

// Returns false when no row has the ID. NULL numbers and times leave 0 in the member, and NULL
// texts and bytes leave the empty value; `null` tells these apart from stored zeros.
bool ConfigRecordset::ReadRow(std::int64_t id) {
    odbc::Statement& st = *rowStatement_;
    st.Bind(1, id);
    st.Execute();
    if (!st.Fetch()) {
        st.CloseCursor();
        return false;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        Field& f = fields_[i];
        const int col = static_cast<int>(i + 1);
        switch (f.kind) {
            case ColumnKind::Id:
            case ColumnKind::Long: {
                const auto v = st.GetInt(col);
                f.AsLong() = v ? static_cast<std::int32_t>(*v) : 0;
                f.null = !v;
                break;
            }
            case ColumnKind::Text: {
                auto v = st.GetText(col);
                f.AsText() = v ? std::move(*v) : std::u16string();
                f.null = !v;
                break;
            }
            case ColumnKind::Bytes: {
                auto v = st.GetBytes(col, kMaxBlobBytes);
                f.AsBytes() = v ? std::move(*v) : ByteArray();
                f.null = !v;
                break;
            }
            case ColumnKind::Time: {
                const auto v = st.GetTimestamp(col);
                f.AsTime() = v ? FromTimestamp(*v) : 0;
                f.null = !v;
                break;
            }
        }
        // Reading a row discards any marks, so a pending edit is lost once the row is reread.
        f.dirty = false;
        f.setNull = false;
    }
    // Closing the cursor lets the same statement run again for the next ID.
    st.CloseCursor();
    return true;
}

bool ConfigRecordset::IsEOF() const {
    return !open_ || position_ >= keys_.size();
}

void ConfigRecordset::MoveNext() {
    if (IsEOF()) {
        Refuse(u"HY109", u"No current row");
    }
    ++position_;
    // Moving drops any pending Edit or AddNew without writing it.
    mode_ = Mode::None;
    ReadCurrent();
}

// Reselects with the current filter and sort and starts again at the first key.
void ConfigRecordset::Requery() {
    if (!open_) {
        Refuse(u"HY010", u"Recordset not open");
    }
    SelectKeys();
    ReadCurrent();
}

void ConfigRecordset::Close() noexcept {
    rowStatement_.reset();
    keys_.clear();
    position_ = 0;
    open_ = false;
    deleted_ = false;
    mode_ = Mode::None;
}

void ConfigRecordset::AddNew() {
    // Refused only when closed: AddNew also works at the end of the keys.
    if (!open_) {
        Refuse(u"HY010", u"Recordset not open");
    }
    for (auto& f : fields_) {
        f.SetPseudoNull();
        f.Save();
    }
    mode_ = Mode::AddNew;
}

void ConfigRecordset::Edit() {
    // A row removed by Delete cannot be edited until a move reads another row.
    if (IsEOF() || deleted_) {
        Refuse(u"HY109", u"No current row");
    }
    for (auto& f : fields_) {
        f.Save();
    }
    mode_ = Mode::Edit;
}

void ConfigRecordset::Update() {
    if (mode_ == Mode::None) {
        Refuse(u"HY010", u"Update without Edit or AddNew");
    }
    std::vector<const Field*> written;
    for (const auto& f : fields_) {
        if (f.kind == ColumnKind::Id) {
            continue;
        }
        // A new row writes the fields that were marked dirty or differ from their pseudo-null
        // value, and never those set to NULL, which the INSERT leaves to the column default. An
        // edited row also writes the fields set to NULL. For example, after AddNew, a Long member
        // set to 110 and another field set to NULL, the INSERT names only the first column.
        const bool write = mode_ == Mode::AddNew ? !f.setNull && (f.dirty || f.Changed())
                                                 : f.setNull || f.dirty || f.Changed();
        if (write) {
            written.push_back(&f);
        }
    }
    odbc::Statement st(db_);
    int n = 0;
    for (const Field* f : written) {
        // Values are bound before the SQL text is built; the markers follow the order of
        // `written`.
        st.Bind(++n, f->setNull ? odbc::Value(odbc::Null{}) : f->Value());
    }
    if (mode_ == Mode::AddNew) {
        if (written.empty()) {
            // Even with nothing to write, a row is still added, with every column at its default.
            st.ExecDirect(u"INSERT INTO " + TableSql() + u" DEFAULT VALUES");
        } else {
            std::u16string columns;
            std::u16string markers;
            for (const Field* f : written) {
                columns += (columns.empty() ? u"" : u", ") + QuoteIdentifier(f->column);
                markers += markers.empty() ? u"?" : u", ?";
            }
            st.ExecDirect(u"INSERT INTO " + TableSql() + u" (" + columns + u") VALUES (" + markers +
                          u")");
        }
        mode_ = Mode::None;
        // The new row's ID is kept in addedId_; the position does not move to the new row.
        addedId_ = KeptRowId(st);
    } else if (!written.empty()) {
        std::u16string assignments;
        for (const Field* f : written) {
            assignments +=
                (assignments.empty() ? u"" : u", ") + QuoteIdentifier(f->column) + u" = ?";
        }
        // The ID takes the marker after the SET values.
        st.Bind(++n, keys_[position_]);
        st.ExecDirect(u"UPDATE " + TableSql() + u" SET " + assignments + u" WHERE \"ID\" = ?");
    }
    mode_ = Mode::None;
    // Rereads the current row, so members show what the database kept; after an AddNew at the end,
    // this reads nothing.
    ReadCurrent();
}

// The ID of the row the INSERT just run on `st` added. A trigger of a database from
// elsewhere may have dropped it (RAISE(IGNORE) in a BEFORE trigger: nothing changed, and
// last_insert_rowid() still names an older row) or deleted it after: refused then.
std::int64_t ConfigRecordset::KeptRowId(odbc::Statement& st) {
    if (st.RowCount() == 1) {
        odbc::Statement added(db_);
        // Gives the table's ID column, looked up through the rowid of the last insert.
        added.ExecDirect(u"SELECT \"ID\" FROM " + TableSql() +
                         u" WHERE _ROWID_ = last_insert_rowid()");
        if (added.Fetch()) {
            if (const auto id = added.GetInt(1)) {
                return *id;
            }
        }
    }
    Refuse(std::u16string(kRowNotAddedState),
           u"The database did not keep the new row of " + table_ + u" (a trigger dropped it).");
}

// The row is gone but its key stays at the position. deleted_ blocks Edit and Delete until
// MoveNext reads the next row.
void ConfigRecordset::Delete() {
    if (IsEOF() || deleted_) {
        Refuse(u"HY109", u"No current row");
    }
    odbc::Statement st(db_);
    st.Bind(1, keys_[position_]);
    st.ExecDirect(u"DELETE FROM " + TableSql() + u" WHERE \"ID\" = ?");
    mode_ = Mode::None;
    deleted_ = true;
}

bool ConfigRecordset::IsFieldNull(const void* member) const {
    const Field* f = FindField(member);
    if (f == nullptr) {
        throw std::logic_error("not a bound recordset member");
    }
    // During Edit or AddNew, reports what Update would store: a field set to NULL, a new-row field
    // left untouched, or an edited field that was read as NULL and has not changed since.
    // Otherwise it reports the NULL state of the last read.
    if (mode_ != Mode::None) {
        return f->setNull || (mode_ == Mode::AddNew && !f->dirty && !f->Changed()) ||
               (mode_ == Mode::Edit && f->null && !f->dirty && !f->Changed());
    }
    return f->null;
}

// Setting NULL only marks the field. Clearing the mark also marks the field dirty, so Update
// writes it with the member's value.
void ConfigRecordset::SetFieldNull(const void* member, bool null) {
    Field& f = FieldOf(member);
    f.setNull = null;
    if (!null) {
        f.dirty = true;
    }
}

// Makes Update write the member even when its value equals the snapshot, and cancels a NULL mark.
void ConfigRecordset::SetFieldDirty(const void* member) {
    Field& f = FieldOf(member);
    f.dirty = true;
    f.setNull = false;
}

// Replaces any filter and parameters with an ID match. Gives false when opening throws
// odbc::Error; the recordset is then closed.
bool OpenById(ConfigRecordset& rs, int id) {
    rs.filter = u"[ID] = ?";
    rs.filterParams = {std::int64_t{id}};
    try {
        rs.Open();
        return true;
    } catch (const odbc::Error&) {
        return false;
    }
}

// Gives 1 when the row was deleted or no row had the ID, and 0 when opening or deleting threw
// odbc::Error.
int DeleteById(ConfigRecordset& rs, int id) {
    if (!OpenById(rs, id)) {
        return 0;
    }
    if (!rs.IsEOF()) {
        try {
            rs.Delete();
        } catch (const odbc::Error&) {
            return 0;
        }
    }
    return 1;
}
