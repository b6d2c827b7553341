#include "platform/odbc/connection.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/odbc/odbc_private.h"
#include "platform/odbc/statement.h"
#include "platform/sqlite/driver_guard.h"
#include "platform/text/utf.h"

namespace odbc {

using detail::Check;
using detail::U;
using detail::W;

namespace {

// unixODBC picks the narrow encoding of a connection from the codeset of the calling
// thread's locale when it connects; without UTF-8 it narrows our texts unit by unit for
// ANSI drivers. This switches the thread to a UTF-8 LC_CTYPE for the connect only.
class Utf8CTypeScope {
public:
    Utf8CTypeScope() {
        const char* codeset = nl_langinfo(CODESET);
        if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) {
            return;
        }
        utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8_ != static_cast<locale_t>(nullptr)) {
            previous_ = uselocale(utf8_);
        }
    }
    ~Utf8CTypeScope() {
        if (utf8_ != static_cast<locale_t>(nullptr)) {
            uselocale(previous_);
            freelocale(utf8_);
        }
    }
    Utf8CTypeScope(const Utf8CTypeScope&) = delete;
    Utf8CTypeScope& operator=(const Utf8CTypeScope&) = delete;

private:
    locale_t utf8_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

Connection::~Connection() {
    Disconnect();
}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        Disconnect();
        env_ = std::move(other.env_);
        dbc_ = std::move(other.dbc_);
        statementTimeout_ = other.statementTimeout_;
    }
    return *this;
}

void Connection::Connect(std::u16string_view connectString, int loginTimeoutSeconds) {
    Disconnect();
    const Utf8CTypeScope utf8;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        detail::Fail(u"HY001", u"Cannot allocate an ODBC environment");
    }
    Handle envOwner(Handle::kEnv, env);
    Check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, env);
    SQLHDBC dbc = SQL_NULL_HDBC;
    Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
    Handle dbcOwner(Handle::kDbc, dbc);
    if (loginTimeoutSeconds > 0) {
        Check(SQLSetConnectAttrW(
                  dbc, SQL_ATTR_LOGIN_TIMEOUT,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0),
              SQL_HANDLE_DBC, dbc);
    }
    const bool ascii = std::all_of(connectString.begin(), connectString.end(),
                                   [](char16_t c) { return c < 0x80; });
    const std::uint64_t openedBefore = sqliteguard::OpenedOnThisThread();
    SQLRETURN rc;
    const sqliteguard::StatementScope limit(loginTimeoutSeconds);
    if (ascii) {
        const std::u16string cs(connectString);
        rc = SQLDriverConnectW(dbc, nullptr, W(cs.c_str()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT);
    } else {
        // unixODBC narrows a wide connect string unit by unit before it knows the driver,
        // which breaks non-ASCII paths for ANSI drivers such as SQLite's. As UTF-8 through
        // the narrow entry it reaches both ANSI and Unicode drivers intact.
        std::string cs = txt::ToUtf8(connectString);
        rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr,
                              0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    Check(rc, SQL_HANDLE_DBC, dbc);
    env_ = std::move(envOwner);
    dbc_ = std::move(dbcOwner);
    try {
        RefuseUnguardedSqlite(sqliteguard::OpenedOnThisThread() != openedBefore);
    } catch (...) {
        Disconnect();
        throw;
    }
}

void Connection::RefuseUnguardedSqlite(bool openedThroughGuard) {
    if (!openedThroughGuard && DbmsName() != u"SQLite") {
        return;
    }
    const auto refuse = [] {
        detail::Fail(u"HY000",
                     u"The SQLite library of the driver cannot be kept from its file functions "
                     u"(blob_import, blob_export) and from loading extensions: the database is "
                     u"not opened.");
    };
    if (!openedThroughGuard) {
        refuse();
    }
    {
        // The pragma, unlike its table form, needs no schema: a file another program
        // holds still connects and says so at its first statement.
        Statement st(*this);
        st.ExecDirect(u"PRAGMA function_list");
        bool listed = false;
        while (st.Fetch()) {
            listed = true;
            if (sqliteguard::IsFileFunctionName(txt::ToUtf8(st.GetText(1).value_or(u"")))) {
                refuse();
            }
        }
        if (!listed) {
            refuse();
        }
    }
    // A path below a file can never be loaded; with loading turned off SQLite does not try.
    bool refused = false;
    try {
        Statement st(*this);
        st.ExecDirect(u"SELECT load_extension('/dev/null/none')");
    } catch (const Error& e) {
        refused = e.text().find(u"not authorized") != std::u16string::npos;
    }
    if (!refused) {
        refuse();
    }
}

void Connection::Disconnect() noexcept {
    if (dbc_) {
        SQLDisconnect(dbc_.get());
    }
    dbc_.reset();
    env_.reset();
}

void Connection::Execute(std::u16string_view sql) {
    Statement st(*this);
    st.ExecDirect(sql);
}

std::u16string Connection::InfoText(unsigned short infoType) const {
    if (!dbc_) {
        return {};
    }
    SQLWCHAR buf[128] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc_.get(), infoType, buf,
                                   static_cast<SQLSMALLINT>(sizeof buf - sizeof buf[0]), &len))) {
        return {};
    }
    return std::u16string(U(buf));
}

std::u16string Connection::IdentifierQuote() const {
    return InfoText(SQL_IDENTIFIER_QUOTE_CHAR);
}

std::u16string Connection::DbmsName() const {
    return InfoText(SQL_DBMS_NAME);
}

void Connection::SetAutoCommit(bool on) {
    if (!dbc_) {
        detail::Fail(u"08003", u"Connection not open");
    }
    const SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    Check(SQLSetConnectAttrW(dbc_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(value),
                             SQL_IS_UINTEGER),
          SQL_HANDLE_DBC, dbc_.get());
}

void Connection::Commit() {
    if (!dbc_) {
        detail::Fail(u"08003", u"Connection not open");
    }
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_COMMIT), SQL_HANDLE_DBC, dbc_.get());
}

void Connection::Rollback() {
    if (!dbc_) {
        detail::Fail(u"08003", u"Connection not open");
    }
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK), SQL_HANDLE_DBC, dbc_.get());
}

}  // namespace odbc
