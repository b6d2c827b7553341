/*
 * Turns failures into Error values. MakeError gathers the diagnostic records of an ODBC handle,
 * and Fail throws errors raised by this layer itself. Both tag the error with the calling site as
 * "file:line".
 */
#include "platform/odbc/odbc_private.h"

#include <climits>

#include "platform/text/utf.h"

namespace odbc::detail {

namespace {

// Diagnostic records read per error. unixODBC with the SQLite and PostgreSQL drivers
// returns SQL_NO_DATA cleanly after the last record; the cap guards against drivers
// that keep answering.
constexpr SQLSMALLINT kMaxRecords = 8;

std::string Where(const std::source_location& where) {
    std::string file = where.file_name();
    const auto slash = file.find_last_of('/');
    if (slash != std::string::npos) {
        file.erase(0, slash + 1);
    }
    return file + ":" + std::to_string(where.line());
}

}  // namespace

Error MakeError(SQLSMALLINT type, SQLHANDLE handle, std::source_location where) {
    std::u16string state;
    std::u16string text;
    int native = 0;
    if (handle != SQL_NULL_HANDLE) {
        // Records are numbered from 1, and the first failing result, SQL_NO_DATA included, ends
        // the loop. The SQLSTATE and native code come from record 1 only; later records add their
        // text on a new line.
        for (SQLSMALLINT rec = 1; rec <= kMaxRecords; ++rec) {
            SQLWCHAR st[6] = {};
            SQLINTEGER nat = 0;
            // The array is one unit longer than the length passed and starts zeroed, so the
            // message always ends in a terminator.
            SQLWCHAR msg[SQL_MAX_MESSAGE_LENGTH + 1] = {};
            SQLSMALLINT len = 0;
            const SQLRETURN rc =
                SQLGetDiagRecW(type, handle, rec, st, &nat, msg, SQL_MAX_MESSAGE_LENGTH, &len);
            if (!SQL_SUCCEEDED(rc)) {
                break;
            }
            std::u16string part(U(msg));
            // Trailing line breaks are dropped so that the joined text has exactly one "\n"
            // between records.
            while (!part.empty() && (part.back() == u'\n' || part.back() == u'\r')) {
                part.pop_back();
            }
            if (rec == 1) {
                state = U(st);
                native = static_cast<int>(nat);
            } else {
                text += u'\n';
            }
            text += part;
        }
    }
    // A null handle, or a handle without records, still gives a readable text.
    if (text.empty()) {
        text = u"ODBC call failed without diagnostics";
    }
    return Error(std::move(state), native, std::move(text), Where(where));
}

void Fail(std::u16string state, std::u16string text, std::source_location where) {
    throw Error(std::move(state), 0, std::move(text), Where(where));
}

void Fail(std::u16string state, int native, std::u16string text, std::source_location where) {
    throw Error(std::move(state), native, std::move(text), Where(where));
}

}  // namespace odbc::detail
