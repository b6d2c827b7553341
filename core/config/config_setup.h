// Finding the configuration database's driver, creating the database file and its
// tables, and opening the shared connection on demand.
//
// The database is an SQLite file, "zarvindo.db" in the data folder, reached through the
// SQLite ODBC driver (the first installed driver whose name contains "SQLite3").
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class CAppState;
class MessageBoxPort;

namespace odbc {
class Error;
}

inline constexpr std::u16string_view kConfigDriverFragment = u"SQLite3";
inline constexpr std::u16string_view kConfigDatabaseFileName = u"zarvindo.db";
// How long a statement waits for a lock held by another program, in seconds, unless the
// settings say otherwise.
inline constexpr int kConfigLockWaitSec = 30;
// How long the count of a written message waits for another program's lock before it is
// kept in the file of kept counts (mail/pending_counts.h); then it waits as any statement.
inline constexpr std::chrono::milliseconds kCountLockWait{1000};

// The first installed ODBC driver whose name contains `fragment` (case-sensitive, in the
// driver manager's order); empty when none.
std::u16string FindOdbcDriver(std::u16string_view fragment);
// The configuration database's driver; empty when none is installed.
std::u16string FindAccessDriver();

// The stored connect string, "DRIVER={<driver>};Database=<data folder>zarvindo.db;
// NoCreat=1;JournalMode=WAL;SyncPragma=NORMAL;Timeout=<ms>", the Timeout such that a
// statement waits about `lockWaitSec` for another program's lock (the driver waits up to
// twice its Timeout). Nothing when the data folder or the driver name holds ";", "{" or
// "}", which a connect string cannot carry. With `create` the string lacks NoCreat, so
// that connecting makes the file.
std::optional<std::u16string> MakeConfigConnectString(std::u16string_view driver,
                                                      std::u16string_view dataFolder,
                                                      bool create = false,
                                                      int lockWaitSec = kConfigLockWaitSec);

// A connect string made by MakeConfigConnectString with its Timeout changed, so that a
// statement waits about `wait` for another program's lock.
std::u16string WithLockWait(std::u16string_view connectString, std::chrono::milliseconds wait);

// For a failed statement on the configuration database: when it gave up waiting for
// another program's lock, sets state.configLocked. True then.
bool NoteConfigLock(CAppState& state, const odbc::Error& error);

// How long the configuration database is waited for while state.configHeld says that
// another program held it: short enough for the window's thread.
inline constexpr std::chrono::milliseconds kHeldRetryWait{400};

// "Another program holds the configuration database: <file>." in the UI language, for a
// database found held without the full wait.
std::u16string HeldConfigDatabaseText(const CAppState& state);

// Opens the shared connection with the state's connect string unless it is open; true
// when open. While state.configHeld is set this is RetryHeldConfigDatabase. Never shows or
// logs anything.
bool OpenConfigDatabase(CAppState& state);

// For a configuration database that another program held (state.configHeld): sets it up
// as EnsureConfigDatabase does and opens the shared connection, waiting at most
// kHeldRetryWait for the lock. True when it is open (configHeld is cleared); false while it
// is still held, and on any other failure (configHeld is cleared then, so that the next
// use fails as its own). Never shows or logs anything.
bool RetryHeldConfigDatabase(CAppState& state);

// Creates the database file when missing, creates the three tables when missing and opens
// the shared connection; another program's lock is waited for about `configLockWaitSec` in
// all. False, after a message box, when the database cannot be opened or a table cannot be
// created (the shared connection stays closed then); when that was because another program
// held the database too long and `locked` is given, it is set and no box is shown. Clears
// state.configHeld when the database is open. A database file that another user could have
// placed (config_file_owner.h) is said in a box of its own, and nothing is made or opened.
// `wait`, when given, takes the place of `configLockWaitSec` (the window's thread waits no
// longer than kHeldRetryWait).
bool EnsureConfigDatabase(CAppState& state, MessageBoxPort& boxes, bool* locked = nullptr,
                          std::optional<std::chrono::milliseconds> wait = std::nullopt);

// What stands at the place of the database file before it is set up: nothing, an empty
// file (which SQLite takes as an empty database), something else (a database, a damaged
// file, a folder, a link), or nothing can be seen because the data folder cannot be reached
// (a part of its path is a plain file, or access to a folder on it is denied). `error`, when
// given, gets the errno of a file that could not be looked at.
enum class ConfigFileKind { Missing, Empty, Present, Unreachable };
ConfigFileKind InspectConfigDatabaseFile(const std::u16string& file, int* error = nullptr);

// The start page's engine list: no database engine products exist here, so only the
// driver line.
std::u16string AccessEngineReport();
// The driver's name (nameOnly) or its library file in lower case; UI text #677 for an
// empty file name.
std::u16string AccessDriverInfo(bool nameOnly);
