#include "extract/target_connect.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "core/state/app_state.h"
#include "extract/secret_mask.h"
#include "platform/odbc/connect_string.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/data_sources.h"
#include "platform/odbc/error.h"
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

// Whether `key` is one of psqlODBC's spellings of a keyword: it reads keywords in any
// letter case, many also under a two-character short form.
bool IsPsqlKeyword(std::u16string_view key, std::initializer_list<std::u16string_view> spellings) {
    const std::u16string upper = txt::ToUpper(key);
    return std::any_of(spellings.begin(), spellings.end(),
                       [&](std::u16string_view s) { return upper == txt::ToUpper(s); });
}

bool SetsPsqlKeyword(std::u16string_view connectString,
                     std::initializer_list<std::u16string_view> spellings) {
    const auto pairs = odbc::ConnectStringPairs(connectString);
    return std::any_of(pairs.begin(), pairs.end(),
                       [&](const auto& pair) { return IsPsqlKeyword(pair.first, spellings); });
}

// The user's own libpq options ("pqopt", short "D5"), if any; psqlODBC takes the last.
std::optional<std::u16string> LastPqOptions(std::u16string_view connectString) {
    std::optional<std::u16string> last;
    for (const auto& [key, value] : odbc::ConnectStringPairs(connectString)) {
        if (IsPsqlKeyword(key, {u"pqopt", u"D5"})) {
            last = value;
        }
    }
    return last;
}

// Client-side socket options only: a server option (such as lock_timeout in "options")
// is refused by connection poolers in front of the server. psqlODBC refuses a libpq
// option that one of its own keywords sets as well, so what the user's string sets is
// left to it: KeepaliveTime (D1) sets keepalives_idle, KeepaliveInterval (D2)
// keepalives_interval, and the extra options (AB) can turn keepalives off (libpq's
// default is on).
std::u16string PostgresOptions(std::u16string_view connectString, const TargetOptions& o) {
    const int s = std::max(o.connectSeconds, 1);
    std::u16string options;
    if (!SetsPsqlKeyword(connectString, {u"AB"})) {
        options += u"keepalives=1 ";
    }
    // Probes begin after half the time and end it in three more steps; the user
    // time-out also ends a send that is never acknowledged.
    if (!SetsPsqlKeyword(connectString, {u"KeepaliveTime", u"D1"})) {
        options += txt::Format(u"keepalives_idle=%d ", std::max(s / 2, 1));
    }
    if (!SetsPsqlKeyword(connectString, {u"KeepaliveInterval", u"D2"})) {
        options += txt::Format(u"keepalives_interval=%d ", std::max(s / 6, 1));
    }
    options += txt::Format(u"keepalives_count=3 tcp_user_timeout=%d", s * 1000);
    return u"pqopt={" + options + u"};";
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
                return PostgresOptions(connectString, options) + std::u16string(connectString);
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
    try {
        connection.Connect(TargetConnectString(connectString, options),
                           ownConnectTimeout ? 0 : options.connectSeconds);
    } catch (const odbc::Error& e) {
        connection.Disconnect();
        throw odbc::Error(e.state(), e.native(), MaskTargetError(e.text(), connectString),
                          e.where());
    }
}
