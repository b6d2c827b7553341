#include "extract/target_connect.h"

#include <algorithm>
#include <optional>

#include "core/state/app_state.h"
#include "platform/odbc/connect_string.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/data_sources.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace {

TargetDriver DriverNamed(std::u16string_view driver) {
    const std::u16string lower = txt::ToLower(driver);
    if (txt::Contains(lower, u"sqlite")) {
        return TargetDriver::Sqlite;
    }
    if (txt::Contains(lower, u"postgres") || txt::Contains(lower, u"psqlodbc")) {
        return TargetDriver::Postgres;
    }
    return TargetDriver::Other;
}

// The user's own libpq options, if any.
std::optional<std::u16string> LastPqOptions(std::u16string_view connectString) {
    std::optional<std::u16string> last;
    for (const auto& [key, value] : odbc::ConnectStringPairs(connectString)) {
        if (txt::ToLower(key) == u"pqopt") {
            last = value;
        }
    }
    return last;
}

// Client-side socket options only: a server option (such as lock_timeout in "options")
// is refused by connection poolers in front of the server.
std::u16string PostgresOptions(const TargetOptions& o) {
    const int s = std::max(o.connectSeconds, 1);
    // Probes begin after half the time and end it in three more steps; the user
    // time-out also ends a send that is never acknowledged.
    return txt::Format(
        u"pqopt={keepalives=1 keepalives_idle=%d keepalives_interval=%d "
        u"keepalives_count=3 tcp_user_timeout=%d};",
        std::max(s / 2, 1), std::max(s / 6, 1), s * 1000);
}

}  // namespace

TargetDriver DriverOf(std::u16string_view connectString) {
    if (const auto driver = odbc::FirstConnectValue(connectString, u"DRIVER")) {
        return DriverNamed(*driver);
    }
    if (const auto dsn = odbc::FirstConnectValue(connectString, u"DSN")) {
        const std::u16string wanted = txt::ToLower(txt::Trim(*dsn));
        for (const auto& source : odbc::DataSources()) {
            if (txt::ToLower(source.name) == wanted) {
                return DriverNamed(source.driver);
            }
        }
    }
    return TargetDriver::Other;
}

TargetOptions TargetOptionsOf(const CAppState& state, bool noCreate) {
    TargetOptions o;
    o.connectSeconds = state.targetConnectSec;
    o.lockWaitMs = state.targetLockWaitSec * 1000;
    o.noCreate = noCreate;
    return o;
}

std::u16string TargetConnectString(std::u16string_view connectString,
                                   const TargetOptions& options) {
    switch (DriverOf(connectString)) {
        case TargetDriver::Sqlite:
            return txt::Format(u"Timeout=%d;", std::max(options.lockWaitMs, 1)) +
                   (options.noCreate ? u"NoCreat=1;" : u"") + std::u16string(connectString);
        case TargetDriver::Postgres:
            if (odbc::FirstConnectValue(connectString, u"DRIVER") &&
                !LastPqOptions(connectString)) {
                return PostgresOptions(options) + std::u16string(connectString);
            }
            return std::u16string(connectString);
        case TargetDriver::Other:
            break;
    }
    return std::u16string(connectString);
}

void ConnectTarget(odbc::Connection& connection, std::u16string_view connectString,
                   const TargetOptions& options) {
    // libpq refuses its own connect_timeout beside the driver's login time-out.
    const auto pq = LastPqOptions(connectString);
    const bool ownConnectTimeout = pq && txt::Contains(txt::ToLower(*pq), u"connect_timeout");
    connection.SetStatementTimeout(options.connectSeconds);
    connection.Connect(TargetConnectString(connectString, options),
                       ownConnectTimeout ? 0 : options.connectSeconds);
}
