#include "core/config/config_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "core/config/config_database.h"
#include "core/config/config_file_owner.h"
#include "core/config/config_schema.h"
#include "core/state/app_state.h"
#include "core/state/message_box.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/error.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

bool HasConnectStringSyntax(std::u16string_view s) {
    return s.find_first_of(u";{}") != std::u16string_view::npos;
}

// The lock wait of the configuration database, the default where none is set.
std::chrono::milliseconds ConfigLockWait(int lockWaitSec) {
    return std::chrono::seconds(lockWaitSec > 0 ? lockWaitSec : kConfigLockWaitSec);
}

// The three tables; an existing table is left as it is. On failure `error` holds the
// driver's text and `locked` says whether it gave up waiting for another program's lock.
bool CreateTables(odbc::Connection& db, std::u16string& error, bool& locked) {
    try {
        for (const SchemaTable* table : {&AccountsTable(), &ConnectsTable(), &EmlTable()}) {
            db.Execute(CreateTableSql(*table));
        }
        db.Execute(CreateHistoryIndexSql());
    } catch (const odbc::Error& e) {
        error = e.text();
        locked = odbc::IsWaitError(e.state(), e.text());
        return false;
    }
    return true;
}

// Opens the shared connection with the state's connect string; callers hold its lock.
bool OpenShared(CAppState& state) {
    try {
        state.configDatabase.Open(state.configConnectString);
        return true;
    } catch (const odbc::Error&) {
        return false;
    }
}

// Makes the file when missing and the three tables when missing, on a connection of its own
// without NoCreat that waits for another program's lock half of `wait` in its connect and
// half in its statements, then opens the shared connection unless it is open. Callers hold
// the database's lock. On failure `error` holds the driver's text of a lock it gave up on
// or of a failed statement, and `waitedTooLong` says whether it gave up on a lock.
bool SetUp(CAppState& state, std::chrono::milliseconds wait, std::u16string& error,
           bool& waitedTooLong) {
    const auto create = MakeConfigConnectString(state.accessDriverName, state.dataFolder, true,
                                                state.configLockWaitSec);
    if (!create || ConfigFileRefusal(state.dataFolder)) {
        return false;
    }
    // A missing file is made empty and private first (SQLite takes an empty file as an
    // empty database, and gives its journal files the file's mode).
    const std::string file =
        txt::ToUtf8(state.dataFolder + std::u16string(kConfigDatabaseFileName));
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    bool tablesMade = false;
    try {
        odbc::Connection maker;
        ConnectConfigDatabase(maker, WithLockWait(*create, wait / 2));
        tablesMade = CreateTables(maker, error, waitedTooLong);
    } catch (const odbc::Error& e) {
        // A connect that fails otherwise is told by the caller's box alone, as before.
        waitedTooLong = odbc::IsWaitError(e.state(), e.text());
        if (waitedTooLong) {
            error = e.text();
        }
    }
    return tablesMade && (state.configDatabase.IsOpen() || OpenShared(state));
}

}  // namespace

std::u16string FindOdbcDriver(std::u16string_view fragment) {
    return odbc::FindDriver(fragment);
}

std::u16string FindAccessDriver() {
    return FindOdbcDriver(kConfigDriverFragment);
}

std::optional<std::u16string> MakeConfigConnectString(std::u16string_view driver,
                                                      std::u16string_view dataFolder, bool create,
                                                      int lockWaitSec) {
    if (HasConnectStringSyntax(driver) || HasConnectStringSyntax(dataFolder)) {
        return std::nullopt;
    }
    std::u16string cs = u"DRIVER={" + std::u16string(driver) + u"};Database=" +
                        std::u16string(dataFolder) + std::u16string(kConfigDatabaseFileName);
    if (!create) {
        cs += u";NoCreat=1";
    }
    cs += u";JournalMode=WAL;SyncPragma=NORMAL";
    return WithLockWait(cs, ConfigLockWait(lockWaitSec));
}

std::u16string WithLockWait(std::u16string_view connectString, std::chrono::milliseconds wait) {
    constexpr std::u16string_view kKey = u";Timeout=";
    // The driver waits up to twice its Timeout.
    const std::u16string timeout =
        txt::Format(u"%d", static_cast<int>(std::max<std::int64_t>(wait.count() / 2, 1)));
    std::u16string cs(connectString);
    const std::size_t at = cs.rfind(kKey);
    if (at == std::u16string::npos) {
        return cs + std::u16string(kKey) + timeout;
    }
    const std::size_t from = at + kKey.size();
    const std::size_t end = cs.find(u';', from);
    cs.replace(from, (end == std::u16string::npos ? cs.size() : end) - from, timeout);
    return cs;
}

bool NoteConfigLock(CAppState& state, const odbc::Error& error) {
    if (!odbc::IsWaitError(error.state(), error.text())) {
        return false;
    }
    state.configLocked = true;
    return true;
}

std::u16string HeldConfigDatabaseText(const CAppState& state) {
    return UiText(1563) + u" " + state.dataFolder + std::u16string(kConfigDatabaseFileName) + u".";
}

bool OpenConfigDatabase(CAppState& state) {
    const auto lock = state.configDatabase.Lock();
    if (state.configDatabase.IsOpen()) {
        return true;
    }
    if (state.configHeld) {
        return RetryHeldConfigDatabase(state);
    }
    return OpenShared(state);
}

bool RetryHeldConfigDatabase(CAppState& state) {
    const auto lock = state.configDatabase.Lock();
    std::u16string error;
    bool waitedTooLong = false;
    if (SetUp(state, kHeldRetryWait, error, waitedTooLong)) {
        state.configHeld = false;
        return true;
    }
    // Another failure is no longer the other program's: its callers say it as theirs.
    if (!waitedTooLong) {
        state.configHeld = false;
    }
    return false;
}

bool EnsureConfigDatabase(CAppState& state, MessageBoxPort& boxes, bool* locked,
                          std::optional<std::chrono::milliseconds> wait) {
    if (locked != nullptr) {
        *locked = false;
    }
    // Said in its own words; the connect would refuse it too.
    if (const auto refusal = ConfigFileRefusal(state.dataFolder)) {
        boxes.Show(*refusal, UiText(70), MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    std::u16string error;
    bool waitedTooLong = false;
    bool opened = false;
    {
        const auto lock = state.configDatabase.Lock();
        opened = SetUp(state, wait.value_or(ConfigLockWait(state.configLockWaitSec)), error,
                       waitedTooLong);
        if (opened) {
            state.configHeld = false;
        }
    }
    if (locked != nullptr) {
        *locked = waitedTooLong;
    }
    // A caller that asks whether the database is locked says so itself.
    if (waitedTooLong && locked != nullptr) {
        return false;
    }
    if (!opened) {
        boxes.Show(error.empty() ? UiText(69) : UiText(69) + u"\n\n" + error, UiText(70),
                   MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    return true;
}

ConfigFileKind InspectConfigDatabaseFile(const std::u16string& file, int* error) {
    struct stat st {};
    if (::lstat(txt::ToUtf8(file).c_str(), &st) != 0) {
        const int lookError = errno;
        if (error != nullptr) {
            *error = lookError;
        }
        return lookError == ENOENT ? ConfigFileKind::Missing : ConfigFileKind::Unreachable;
    }
    return S_ISREG(st.st_mode) && st.st_size == 0 ? ConfigFileKind::Empty : ConfigFileKind::Present;
}

std::u16string AccessEngineReport() {
    return sizeof(void*) == 8 ? u"ODBC Driver (64bit)" : u"ODBC Driver (32bit)";
}

std::u16string AccessDriverInfo(bool nameOnly) {
    const std::u16string name = FindAccessDriver();
    if (nameOnly) {
        return name;
    }
    std::u16string file;
    if (!name.empty()) {
        file = txt::ToLower(txt::Trim(odbc::DriverFile(name)));
    }
    return file.empty() ? UiText(677) : file;
}
