// Shared by the layer's .cpp files only: the ODBC headers, text casts and the one
// checked-call helper through which every SQL* result passes.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <source_location>
#include <string>
#include <string_view>

#include "platform/odbc/error.h"

namespace odbc::detail {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 16-bit SQLWCHAR expected");

inline SQLWCHAR* W(const char16_t* s) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(s));
}
inline const char16_t* U(const SQLWCHAR* s) {
    return reinterpret_cast<const char16_t*>(s);
}

// The diagnostics of a handle as an Error (all records, joined by "\n").
Error MakeError(SQLSMALLINT type, SQLHANDLE handle,
                std::source_location where = std::source_location::current());

// Throws the handle's diagnostics unless `rc` is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline SQLRETURN Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle,
                       std::source_location where = std::source_location::current()) {
    if (!SQL_SUCCEEDED(rc)) {
        throw MakeError(type, handle, where);
    }
    return rc;
}

// An error of our own layer (no driver involved).
[[noreturn]] void Fail(std::u16string state, std::u16string text,
                       std::source_location where = std::source_location::current());
[[noreturn]] void Fail(std::u16string state, int native, std::u16string text,
                       std::source_location where = std::source_location::current());

}  // namespace odbc::detail
