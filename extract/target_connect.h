// Opening a target database: every connection with a login time-out and a time-out on
// each of its statements, a bounded wait for a locked table or file, and, where the
// target is only read, no SQLite file made for a missing one.
//
// Options that a driver takes only from the connect string go in front of the user's
// string, so that a brace left open there cannot swallow them. The SQLite driver and the
// driver manager take the first value of a keyword; the PostgreSQL driver takes the last
// "pqopt" and refuses a libpq option that one of its own keywords sets too (the login
// time-out, KeepaliveTime, KeepaliveInterval, in any spelling), so its options are given
// only when the user's string names the driver and brings no "pqopt" of its own, and
// without what the user's string sets itself.
#pragma once

#include <string>
#include <string_view>

class CAppState;

namespace odbc {
class Connection;
}

enum class TargetDriver { Other, Sqlite, Postgres };

// The driver a connect string reaches: its DRIVER, else the driver of its DSN.
TargetDriver DriverOf(std::u16string_view connectString);

struct TargetOptions {
    int connectSeconds = 30;  // login time-out, and the time-out of each statement
    int lockWaitMs = 30000;   // SQLite: wait of one connect or statement for a locked file
    bool noCreate = false;    // a missing SQLite file is an error and no file is made
};

// TARGETCONNECTSECONDS and TARGETLOCKWAIT (as one wait) of the settings.
TargetOptions TargetOptionsOf(const CAppState& state, bool noCreate = false);

// The connect string with the driver's own options for `options` in front:
//   SQLite: "Timeout=<lockWaitMs>;" and, with noCreate, "NoCreat=1;"
//   PostgreSQL: "pqopt={keepalives=1 ... tcp_user_timeout=<ms>};" (a peer whose network
//   went silent is noticed within about connectSeconds), less the keepalive settings the
//   user's string makes itself. A statement that waits for a locked table ends at the
//   statement time-out.
std::u16string TargetConnectString(std::u16string_view connectString, const TargetOptions& options);

// Connects `connection` without any driver dialog, with the login time-out, the driver's
// own options and the statement time-out for every statement made on it (an SQLite
// connection lacks the driver's file functions: see odbc::Connection::Connect). Throws
// odbc::Error, its text masked by MaskTargetError: what shows or logs it needs no more.
void ConnectTarget(odbc::Connection& connection, std::u16string_view connectString,
                   const TargetOptions& options);
