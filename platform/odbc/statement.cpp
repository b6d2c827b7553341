/*
 * Wraps one ODBC statement handle: SQL is prepared or run directly, parameters are bound from
 * Value alternatives, result columns are described and fetched, and values are read back as
 * optionals where NULL gives nullopt. Calls that run SQL go through Impl::Run, so the time-out and
 * the SQLite guard's stop apply to them. Results then pass Check, which throws an Error carrying
 * the handle's diagnostics. Bound values live in heap slots owned by Impl until they are rebound
 * or ResetParams runs, because the driver reads their addresses only at execution. Prepare,
 * Execute, ExecDirect and the catalog calls first close any open cursor.
 */
#include "platform/odbc/statement.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "platform/odbc/odbc_private.h"
#include "platform/sqlite/driver_guard.h"
#include "platform/text/format.h"

namespace odbc {

using detail::Check;
using detail::U;
using detail::W;

namespace {

// Text beyond this many units is declared as a long type.
constexpr std::size_t kLongTextUnits = 4000;
// Binary values beyond this many bytes are declared as LONGVARBINARY, shorter ones as VARBINARY.
constexpr std::size_t kLongBinaryBytes = 8000;
// Texts go to the W functions null-terminated (SQL_NTS): given an explicit length,
// unixODBC narrows them unit by unit for ANSI drivers such as SQLite's.

// Size of the first SQLGetData call on a value; a longer value is read in one more call
// when the driver tells its length, else in growing chunks up to the largest size.
constexpr std::size_t kFirstChunkBytes = 4096;
// When the length is unknown, chunk sizes go 4096, 8192, 16384 and so on, then stay at this 1 MiB
// cap.
constexpr std::size_t kLargestChunkBytes = 1024 * 1024;

// One bound parameter: the value and what the driver reads besides it. Heap-allocated
// so that the addresses given to the driver stay put.
struct Slot {
    // Holds the data the driver reads for integers, doubles, texts and bytes; its address must not
    // move after binding.
    Value value;
    // The ODBC form of a Timestamp value, which the driver reads in place of `value`.
    SQL_TIMESTAMP_STRUCT ts{};
    // Byte length of the value, or SQL_NULL_DATA; the driver reads it at execution.
    SQLLEN indicator = 0;
    std::uint8_t emptyByte = 0;
};

// Picks the SQL type and size a value is declared with when the caller gives none. Sizes count
// text units or bytes and are never less than 1, so an empty string is declared as WVARCHAR(1) and
// a 5000-unit string as WLONGVARCHAR(5000). A timestamp without a fraction gets size 19; one with
// a fraction gets size 29 with 9 decimals.
ParamType DefaultType(const Value& v) {
    struct Visitor {
        ParamType operator()(const Null&) const { return {sqltype::kVarChar, 1, 0}; }
        ParamType operator()(std::int64_t) const { return {sqltype::kBigInt, 0, 0}; }
        ParamType operator()(double) const { return {sqltype::kDouble, 15, 0}; }
        ParamType operator()(const std::u16string& s) const {
            return {s.size() > kLongTextUnits ? sqltype::kWLongVarChar : sqltype::kWVarChar,
                    std::max<std::uint64_t>(s.size(), 1), 0};
        }
        ParamType operator()(const Timestamp& t) const {
            return t.fraction == 0 ? ParamType{sqltype::kTypeTimestamp, 19, 0}
                                   : ParamType{sqltype::kTypeTimestamp, 29, 9};
        }
        ParamType operator()(const Bytes& b) const {
            return {b.size() > kLongBinaryBytes ? sqltype::kLongVarBinary : sqltype::kVarBinary,
                    std::max<std::uint64_t>(b.size(), 1), 0};
        }
    };
    return std::visit(Visitor{}, v);
}

// Converts a byte count to SQLLEN, throwing HY090 for counts above LLONG_MAX rather than letting
// the cast wrap.
SQLLEN ByteLength(std::size_t n) {
    if (n > static_cast<std::size_t>(LLONG_MAX)) {
        detail::Fail(u"HY090", u"Value too long");
    }
    return static_cast<SQLLEN>(n);
}

// An absent argument goes to the catalog functions as a null pointer with length 0, a present one
// as terminated text with SQL_NTS.
SQLWCHAR* OptionalText(const std::optional<std::u16string>& s) {
    return s ? W(s->c_str()) : nullptr;
}

SQLSMALLINT OptionalLength(const std::optional<std::u16string>& s) {
    return s ? SQL_NTS : 0;
}

}  // namespace

// Owns the handle and the slots the driver keeps pointers into. timeoutSeconds mirrors the last
// time-out set and feeds both the guard and its error text.
struct Statement::Impl {
    Handle stmt;
    std::vector<std::unique_ptr<Slot>> slots;  // index n-1 for parameter n
    int timeoutSeconds = 0;

    SQLHSTMT h() const { return stmt.get(); }

    // One driver call that runs SQL, within the statement time-out and the calling thread's
    // stop (SQLite: the driver ignores the time-out, so the guard ends the statement). A
    // call the guard ended throws its own error; any other result is returned.
    template <class Call>
    SQLRETURN Run(Call call) const;

    // Reads a long value in chunks into `out` (bytes); false for NULL.
    bool ReadLong(int column, SQLSMALLINT cType, std::size_t unit, std::size_t maxBytes,
                  std::vector<std::uint8_t>& out);
};

template <class Call>
SQLRETURN Statement::Impl::Run(Call call) const {
    // The scope is opened before the call and held through it. Its interruption state is checked
    // only when the call failed, and SQL_NO_DATA does not count as a failure.
    const sqliteguard::StatementScope limit(timeoutSeconds);
    const SQLRETURN rc = call();
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        switch (limit.interrupted()) {
            // Not ended by the guard: the driver's own result goes back, so the caller's Check
            // reports its diagnostics.
            case sqliteguard::Interrupt::None:
                break;
            case sqliteguard::Interrupt::Stop:
                detail::Fail(u"HY008", kEndedByStop, u"The statement was ended by the stop.");
            case sqliteguard::Interrupt::TimeOut:
                detail::Fail(u"HY008", kEndedAtTimeOut,
                             txt::Format(u"The statement worked longer than its time-out of "
                                         u"%d s and was ended.",
                                         timeoutSeconds));
        }
    }
    return rc;
}

// Each chunk is written just after the bytes kept so far, and a text chunk's terminator lands
// where the next chunk starts, so the next chunk overwrites it. For a 10000-byte text, the first
// call offers 4096 bytes and the driver reports 10000, so 4096 are kept and 5904 remain. The
// second call offers 5904, gets them all, and ends with used at 10000.
bool Statement::Impl::ReadLong(int column, SQLSMALLINT cType, std::size_t unit,
                               std::size_t maxBytes, std::vector<std::uint8_t>& out) {
    // Text reads end with a terminator unit that the driver writes into every chunk.
    const std::size_t terminator = cType == SQL_C_WCHAR ? unit : 0;
    std::size_t used = 0;
    std::size_t want = kFirstChunkBytes;
    for (;;) {
        out.resize(used + want + terminator);
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(h(), static_cast<SQLUSMALLINT>(column), cType,
                                        out.data() + used, ByteLength(want + terminator), &ind);
        // SQL_NO_DATA ends the read with what is held; if it comes on the very first call, the
        // result is an empty value, not NULL.
        if (rc == SQL_NO_DATA) {
            break;
        }
        Check(rc, SQL_HANDLE_STMT, h());
        if (ind == SQL_NULL_DATA) {
            out.clear();
            return false;
        }
        // A chunk is full when the driver cannot tell the length or reports more than was offered;
        // in that case only the offered bytes are kept.
        const bool truncated = ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > want;
        const std::size_t got = truncated ? want : static_cast<std::size_t>(ind);
        used += got;
        if (used > maxBytes) {
            detail::Fail(u"22001", u"Value longer than the allowed size");
        }
        if (!truncated) {
            break;
        }
        // The indicator of a truncated chunk holds what was left before this call.
        if (ind != SQL_NO_TOTAL) {
            const std::size_t rest = static_cast<std::size_t>(ind) - got;
            // Fails before reading on when the length the driver reports would pass the limit.
            if (used + rest > maxBytes) {
                detail::Fail(u"22001", u"Value longer than the allowed size");
            }
            // The next call offers exactly the rest, and never less than one unit.
            want = std::max<std::size_t>(rest, unit);
        } else {
            want = std::min(want * 2, kLargestChunkBytes);
        }
    }
    out.resize(used);
    return true;
}

// A statement needs an open connection, or it throws 08003. It takes over the connection's
// statement time-out when one is set.
Statement::Statement(Connection& connection) : impl_(std::make_unique<Impl>()) {
    if (!connection.IsOpen()) {
        detail::Fail(u"08003", u"Connection not open");
    }
    SQLHSTMT h = SQL_NULL_HSTMT;
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection.native(), &h), SQL_HANDLE_DBC,
          connection.native());
    impl_->stmt = Handle(Handle::kStmt, h);
    if (connection.StatementTimeout() > 0) {
        SetQueryTimeout(connection.StatementTimeout());
    }
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;

// Negative and zero both mean no time-out. The value is kept for Run even when the driver refuses
// the attribute; the return value only tells whether the driver took it.
bool Statement::SetQueryTimeout(int seconds) noexcept {
    impl_->timeoutSeconds = seconds > 0 ? seconds : 0;
    const auto value = static_cast<SQLULEN>(seconds > 0 ? seconds : 0);
    return SQL_SUCCEEDED(SQLSetStmtAttrW(impl_->h(), SQL_ATTR_QUERY_TIMEOUT,
                                         reinterpret_cast<SQLPOINTER>(value), 0));
}
Statement& Statement::operator=(Statement&&) noexcept = default;

void* Statement::native() const {
    return impl_->h();
}

void Statement::Prepare(std::u16string_view sql) {
    // Closes a cursor left by an earlier run; the result is ignored, since there may be no cursor
    // to close.
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
    const std::u16string text(sql);
    Check(impl_->Run([&] { return SQLPrepareW(impl_->h(), W(text.c_str()), SQL_NTS); }),
          SQL_HANDLE_STMT, impl_->h());
}

void Statement::Execute() {
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
    const SQLRETURN rc = impl_->Run([&] { return SQLExecute(impl_->h()); });
    // SQL_NO_DATA, as from a statement that touched no rows, is a normal end here and throws
    // nothing.
    if (rc != SQL_NO_DATA) {
        Check(rc, SQL_HANDLE_STMT, impl_->h());
    }
}

void Statement::ExecDirect(std::u16string_view sql) {
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
    const std::u16string text(sql);
    const SQLRETURN rc =
        impl_->Run([&] { return SQLExecDirectW(impl_->h(), W(text.c_str()), SQL_NTS); });
    if (rc != SQL_NO_DATA) {
        Check(rc, SQL_HANDLE_STMT, impl_->h());
    }
}

void Statement::Bind(int n, Value value) {
    const ParamType type = DefaultType(value);
    Bind(n, std::move(value), type);
}

void Statement::Bind(int n, Value value, const ParamType& type) {
    // Parameter numbers run from 1 to SHRT_MAX; a number outside that range throws 07009 before
    // anything is bound.
    if (n < 1 || n > SHRT_MAX) {
        detail::Fail(u"07009", u"Invalid parameter number");
    }
    auto slot = std::make_unique<Slot>();
    slot->value = std::move(value);
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    Value& v = slot->value;
    // NULL keeps the text C type and a null data pointer; only the indicator tells the driver
    // there is no value.
    if (std::holds_alternative<Null>(v)) {
        slot->indicator = SQL_NULL_DATA;
    } else if (auto* i = std::get_if<std::int64_t>(&v)) {
        cType = SQL_C_SBIGINT;
        data = i;
        slot->indicator = sizeof *i;
    } else if (auto* d = std::get_if<double>(&v)) {
        cType = SQL_C_DOUBLE;
        data = d;
        slot->indicator = sizeof *d;
    } else if (auto* s = std::get_if<std::u16string>(&v)) {
        cType = SQL_C_WCHAR;
        // Texts are passed with their byte length and no terminator: "abc" gives 6.
        data = s->data();
        bufferLength = ByteLength(s->size() * sizeof(char16_t));
        slot->indicator = bufferLength;
    } else if (auto* t = std::get_if<Timestamp>(&v)) {
        // The Timestamp fields are narrowed into the ODBC struct held in the slot, which is what
        // the driver reads.
        cType = SQL_C_TYPE_TIMESTAMP;
        slot->ts.year = static_cast<SQLSMALLINT>(t->year);
        slot->ts.month = static_cast<SQLUSMALLINT>(t->month);
        slot->ts.day = static_cast<SQLUSMALLINT>(t->day);
        slot->ts.hour = static_cast<SQLUSMALLINT>(t->hour);
        slot->ts.minute = static_cast<SQLUSMALLINT>(t->minute);
        slot->ts.second = static_cast<SQLUSMALLINT>(t->second);
        slot->ts.fraction = t->fraction;
        data = &slot->ts;
        bufferLength = sizeof slot->ts;
        slot->indicator = bufferLength;
    } else if (auto* b = std::get_if<Bytes>(&v)) {
        cType = SQL_C_BINARY;
        data = b->empty() ? &slot->emptyByte : b->data();
        bufferLength = ByteLength(b->size());
        slot->indicator = bufferLength;
    }
    // The slot is stored only after the driver accepts the binding; if Check throws, the new slot
    // is freed and any earlier slot for this number stays.
    Check(SQLBindParameter(impl_->h(), static_cast<SQLUSMALLINT>(n), SQL_PARAM_INPUT, cType,
                           type.sqlType, static_cast<SQLULEN>(type.columnSize), type.decimalDigits,
                           data, bufferLength, &slot->indicator),
          SQL_HANDLE_STMT, impl_->h());
    auto& slots = impl_->slots;
    // Slots grow to hold index n-1, and numbers skipped in between hold null pointers. Replacing
    // an old slot frees it only now, after the driver holds the new addresses.
    if (slots.size() < static_cast<std::size_t>(n)) {
        slots.resize(static_cast<std::size_t>(n));
    }
    slots[static_cast<std::size_t>(n) - 1] = std::move(slot);
}

void Statement::ResetParams() {
    // The driver drops its bindings first, so it never holds addresses of freed slots.
    SQLFreeStmt(impl_->h(), SQL_RESET_PARAMS);
    impl_->slots.clear();
}

short Statement::ColumnCount() {
    SQLSMALLINT n = 0;
    Check(SQLNumResultCols(impl_->h(), &n), SQL_HANDLE_STMT, impl_->h());
    return n;
}

// Reads the name into 256 units. When the reported length fills the buffer, the buffer grows to
// that length plus one and the column is described again, at most twice in all. A 300-unit name
// thus takes a second call with 301 units.
ColumnInfo Statement::Describe(int column) {
    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Check(SQLDescribeColW(impl_->h(), static_cast<SQLUSMALLINT>(column), name.data(),
                              static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size,
                              &digits, &nullable),
              SQL_HANDLE_STMT, impl_->h());
        if (static_cast<std::size_t>(nameLength) < name.size()) {
            break;
        }
        name.resize(static_cast<std::size_t>(nameLength) + 1);
    }
    ColumnInfo info;
    info.name = U(name.data());
    info.sqlType = type;
    info.columnSize = size;
    info.decimalDigits = digits;
    info.nullable = nullable;
    return info;
}

std::int64_t Statement::NumericAttribute(int column, unsigned short field) {
    SQLLEN value = 0;
    Check(SQLColAttributeW(impl_->h(), static_cast<SQLUSMALLINT>(column), field, nullptr, 0,
                           nullptr, &value),
          SQL_HANDLE_STMT, impl_->h());
    return value;
}

std::u16string Statement::TextAttribute(int column, unsigned short field) {
    SQLWCHAR buf[512] = {};
    SQLSMALLINT length = 0;
    // The length passed is the buffer's size in bytes less one unit, so the last unit stays zero
    // and the text is always terminated; longer texts come back cut short.
    Check(SQLColAttributeW(impl_->h(), static_cast<SQLUSMALLINT>(column), field, buf,
                           static_cast<SQLSMALLINT>(sizeof buf - sizeof buf[0]), &length, nullptr),
          SQL_HANDLE_STMT, impl_->h());
    return std::u16string(U(buf));
}

bool Statement::IsAutoUnique(int column) {
    return NumericAttribute(column, SQL_DESC_AUTO_UNIQUE_VALUE) == SQL_TRUE;
}

// Runs within the guard like the other calls that run SQL, and returns false after the last row.
bool Statement::Fetch() {
    const SQLRETURN rc = impl_->Run([&] { return SQLFetch(impl_->h()); });
    if (rc == SQL_NO_DATA) {
        return false;
    }
    Check(rc, SQL_HANDLE_STMT, impl_->h());
    return true;
}

std::optional<std::u16string> Statement::GetText(int column, std::size_t max) {
    std::vector<std::uint8_t> bytes;
    // `max` counts text units and is turned into bytes, saturating at SIZE_MAX where the product
    // would overflow.
    const std::size_t maxBytes =
        max > SIZE_MAX / sizeof(char16_t) ? SIZE_MAX : max * sizeof(char16_t);
    if (!impl_->ReadLong(column, SQL_C_WCHAR, sizeof(SQLWCHAR), maxBytes, bytes)) {
        return std::nullopt;
    }
    // Two bytes make one unit; an odd byte at the end would be dropped.
    std::u16string text(bytes.size() / sizeof(char16_t), u'\0');
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * 2),
              reinterpret_cast<std::uint8_t*>(text.data()));
    return text;
}

std::optional<Bytes> Statement::GetBytes(int column, std::size_t max) {
    Bytes bytes;
    if (!impl_->ReadLong(column, SQL_C_BINARY, 1, max, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// The fixed-size getters read the value in one SQLGetData call, outside the guard; NULL gives
// nullopt.
std::optional<std::int64_t> Statement::GetInt(int column) {
    SQLBIGINT v = 0;
    SQLLEN ind = 0;
    Check(SQLGetData(impl_->h(), static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &v, sizeof v,
                     &ind),
          SQL_HANDLE_STMT, impl_->h());
    if (ind == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
}

std::optional<double> Statement::GetDouble(int column) {
    SQLDOUBLE v = 0;
    SQLLEN ind = 0;
    Check(
        SQLGetData(impl_->h(), static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &v, sizeof v, &ind),
        SQL_HANDLE_STMT, impl_->h());
    if (ind == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return v;
}

std::optional<Timestamp> Statement::GetTimestamp(int column) {
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    Check(SQLGetData(impl_->h(), static_cast<SQLUSMALLINT>(column), SQL_C_TYPE_TIMESTAMP, &ts,
                     sizeof ts, &ind),
          SQL_HANDLE_STMT, impl_->h());
    if (ind == SQL_NULL_DATA) {
        return std::nullopt;
    }
    return Timestamp{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction};
}

std::int64_t Statement::RowCount() {
    SQLLEN n = 0;
    Check(SQLRowCount(impl_->h(), &n), SQL_HANDLE_STMT, impl_->h());
    return n;
}

// Moves to the next result of a batch, and returns false when none is left.
bool Statement::MoreResults() {
    const SQLRETURN rc = impl_->Run([&] { return SQLMoreResults(impl_->h()); });
    if (rc == SQL_NO_DATA) {
        return false;
    }
    Check(rc, SQL_HANDLE_STMT, impl_->h());
    return true;
}

void Statement::CloseCursor() {
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
}

// Catalog queries close the open cursor and then run within the guard like other SQL; their result
// set is read with Fetch and the getters.
void Statement::Tables(const std::optional<std::u16string>& catalog,
                       const std::optional<std::u16string>& schema,
                       const std::optional<std::u16string>& table,
                       const std::optional<std::u16string>& tableTypes) {
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
    Check(impl_->Run([&] {
        return SQLTablesW(impl_->h(), OptionalText(catalog), OptionalLength(catalog),
                          OptionalText(schema), OptionalLength(schema), OptionalText(table),
                          OptionalLength(table), OptionalText(tableTypes),
                          OptionalLength(tableTypes));
    }),
          SQL_HANDLE_STMT, impl_->h());
}

void Statement::Columns(const std::optional<std::u16string>& catalog,
                        const std::optional<std::u16string>& schema,
                        const std::optional<std::u16string>& table,
                        const std::optional<std::u16string>& column) {
    SQLFreeStmt(impl_->h(), SQL_CLOSE);
    Check(impl_->Run([&] {
        return SQLColumnsW(impl_->h(), OptionalText(catalog), OptionalLength(catalog),
                           OptionalText(schema), OptionalLength(schema), OptionalText(table),
                           OptionalLength(table), OptionalText(column), OptionalLength(column));
    }),
          SQL_HANDLE_STMT, impl_->h());
}

}  // namespace odbc
