/*
 * Exports one connection row into a new SQLite file through the ODBC driver, and imports the first
 * row of such a file as a new connection. Export writes into a private temporary file beside the
 * target and renames it over the target only after the copy succeeds; failing paths remove the
 * temporary. Import never opens the user's file through ODBC. It copies one row with
 * sqlitefile::CopyFirstRow into a private temporary folder, reads that copy through ODBC, and adds
 * it to the configuration database under its lock. Both set the account ID to -1.
 */
#include "ui/dialogs/export/connection_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/config/config_file_owner.h"
#include "core/config/config_recordset.h"
#include "core/config/config_schema.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "core/texts/ui_text.h"
#include "extract/secret_mask.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/harmless_connect_string.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/odbc/statement.h"
#include "platform/sqlite/untrusted_row_copy.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"
#include "ui/dialogs/target/target_connect.h"

namespace fs = std::filesystem;

namespace {

// With driver X, path /a/b.db and create false, the result is
// "DRIVER={X};Database=/a/b.db;NoCreat=1". A driver name containing ";", "{" or "}" would break
// the DRIVER={...} syntax, so it yields nothing, as does a missing driver or a path rejected by
// IsConnectStringPath.
std::optional<std::u16string> FileConnectString(const CAppState& state, const std::u16string& path,
                                                bool create) {
    const std::u16string driver = state.accessDriverName.empty()
                                      ? odbc::FindDriver(kSqliteDriverFragment)
                                      : state.accessDriverName;
    if (driver.empty() || !IsConnectStringPath(path) ||
        driver.find_first_of(u";{}") != std::u16string::npos) {
        return std::nullopt;
    }
    return u"DRIVER={" + driver + u"};Database=" + path + (create ? u"" : u";NoCreat=1");
}

// A new empty file only its owner may read; false when it exists or cannot be made.
bool CreatePrivateFile(const fs::path& file) {
    // O_EXCL makes open fail when the file exists, so an existing file is never reused or
    // truncated. UniqueFd closes the descriptor on return, and only the empty file with mode 0600
    // remains.
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return fd.valid();
}

fs::path TemporaryBeside(const fs::path& target) {
    // Candidates look like /x/c.quib.db.tmp4711-0, then -1, and so on. If a name gets taken after
    // this check, CreatePrivateFile fails because of O_EXCL, and the export ends as CannotCreate.
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (!fs::exists(candidate)) {
            return candidate;
        }
    }
}

// A folder only its owner may enter, removed with what it holds.
class PrivateTemporaryFolder {
  public:
    static std::optional<PrivateTemporaryFolder> Make() {
        std::error_code error;
        // mkdtemp replaces the XXXXXX in place, which is why a writable std::string is passed, and
        // it creates the folder with mode 0700.
        std::string pattern = (fs::temp_directory_path(error) / "zarvindo-import-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            return std::nullopt;
        }
        return PrivateTemporaryFolder(pattern);
    }
    // The moved-from object is left with an empty path, so only one destructor removes the folder.
    PrivateTemporaryFolder(PrivateTemporaryFolder&& other) noexcept
        : path_(std::exchange(other.path_, {})) {}
    PrivateTemporaryFolder& operator=(PrivateTemporaryFolder&&) = delete;
    // The error_code overload keeps the destructor from throwing when the folder cannot be
    // removed.
    ~PrivateTemporaryFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }

  private:
    explicit PrivateTemporaryFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// The configuration database is held by another program past the wait.
std::u16string HeldReason(const CAppState& state) {
    // With a wait of 30 seconds, this ends with the file's full path followed by " (30 s).".
    return UiText(1540) + u" " + state.dataFolder + std::u16string(kConfigDatabaseFileName) +
           u" (" + txt::Format(u"%d s", state.configLockWaitSec) + u").";
}

// Why the configuration database refused a statement: another program's lock held past
// CONFIGLOCKWAIT, or the driver's own text with any secret masked.
std::u16string RefusalReason(CAppState& state, const odbc::Error& e) {
    if (NoteConfigLock(state, e)) {
        return HeldReason(state);
    }
    return MaskConnectSecrets(NormalizeSpaces(e.text()));
}

}  // namespace

ExportResult ExportConnection(CAppState& state, int connectionId, const std::u16string& path) {
    const fs::path target(txt::ToUtf8(path));
    // The file name is lowered before comparison, so a name differing from the configuration
    // database's only in case is refused before anything is created.
    if (txt::ToLower(txt::FromUtf8(target.filename().string())) == kConfigDatabaseFileName) {
        return ExportResult::ConfigFileName;
    }
    const fs::path temporary = TemporaryBeside(target);
    // The temporary's path is checked inside FileConnectString and the target's path here.
    // TemporaryBeside itself creates nothing, so returning early leaves no file behind.
    const auto connectString = FileConnectString(state, txt::FromUtf8(temporary.string()), true);
    if (!IsConnectStringPath(path) || !connectString) {
        return ExportResult::UnusablePath;
    }
    // The driver is given a file that already exists with owner-only rights, and it does not
    // create the file itself.
    if (!CreatePrivateFile(temporary)) {
        return ExportResult::CannotCreate;
    }
    std::error_code ignored;
    odbc::Connection file;
    try {
        file.Connect(*connectString);
    } catch (const odbc::Error&) {
        fs::remove(temporary, ignored);
        return ExportResult::CannotCreate;
    }
    try {
        // The table takes the connects schema, so CopyConnectsRecord finds the same columns on
        // both sides.
        file.Execute(CreateTableSql(ConnectsTable(), kExportTable));
    } catch (const odbc::Error&) {
        file.Disconnect();
        fs::remove(temporary, ignored);
        return ExportResult::TableNotCreated;
    }

    ExportResult result = ExportResult::Written;
    {
        // The configuration lock covers opening the database and the copy, and it is released at
        // the end of this block, before the rename.
        const auto lock = state.configDatabase.Lock();
        if (!OpenConfigDatabase(state)) {
            result = ExportResult::NoConfigDatabase;
        } else {
            CZARVINDO_CONNECTS source(state.configDatabase);
            if (!OpenById(source, connectionId)) {
                result = ExportResult::CopyFailed;
            } else if (!source.IsEOF()) {
                try {
                    CZARVINDO_CONNECTS copy(file);
                    copy.Open(kExportTable);
                    copy.AddNew();
                    CopyConnectsRecord(source, copy);
                    // The exported row carries no account reference.
                    copy.m_ACCOUNTID = -1;
                    copy.Update();
                } catch (const odbc::Error&) {
                    result = ExportResult::CopyFailed;
                }
            }
        }
    }
    // The driver must release the temporary before it can be renamed or removed.
    file.Disconnect();
    if (result == ExportResult::Written) {
        // On success the error_code overload clears `ignored`, so a set value here means the
        // rename itself failed.
        fs::rename(temporary, target, ignored);
        if (ignored) {
            result = ExportResult::CannotCreate;
        }
    }
    if (result != ExportResult::Written) {
        // Any failure, including a failed rename, removes the temporary and leaves the target
        // untouched.
        fs::remove(temporary, ignored);
    }
    return result;
}

ImportResult ImportConnection(CAppState& state, const std::u16string& path) {
    ImportResult result;
    // The folder and the copy inside it are removed when `folder` is destroyed, on every return
    // path.
    const auto folder = PrivateTemporaryFolder::Make();
    const fs::path copy = folder ? folder->path() / "export.db" : fs::path();
    if (!folder || !CreatePrivateFile(copy)) {
        // The status stays NotRead.
        return result;
    }
    sqlitefile::RowCopyRequest request;
    request.from = fs::absolute(txt::ToUtf8(path)).string();
    request.table = std::u16string(kExportTable);
    // ID is left out of the copied columns; the copy's own table assigns it.
    for (const SchemaColumn& c : ConnectsTable().columns) {
        if (c.name != u"ID") {
            request.columns.push_back(c.name);
        }
    }
    request.orderColumn = u"ID";
    request.to = copy.string();
    request.createSql = CreateTableSql(ConnectsTable(), kExportTable);
    request.maxValueBytes = static_cast<int>(kMaxBlobBytes);
    // NotOpened and NotWritten return the default NotRead. A missing table, a missing row and
    // unreadable data all map to Empty.
    switch (sqlitefile::CopyFirstRow(request)) {
        case sqlitefile::RowCopy::Copied:
            break;
        case sqlitefile::RowCopy::NotOpened:
        case sqlitefile::RowCopy::NotWritten:
            return result;
        case sqlitefile::RowCopy::NotPlain:
            result.status = ImportStatus::NotPlain;
            return result;
        case sqlitefile::RowCopy::TooBig:
            result.status = ImportStatus::TextTooLong;
            return result;
        case sqlitefile::RowCopy::NoTable:
        case sqlitefile::RowCopy::NoRow:
        case sqlitefile::RowCopy::Unreadable:
            result.status = ImportStatus::Empty;
            return result;
    }

    // The copy is a file of our own, made with our own schema: it is read as usual.
    const auto connectString = FileConnectString(state, txt::FromUtf8(copy.string()), false);
    if (!connectString) {
        return result;
    }
    odbc::Connection file;
    try {
        file.Connect(*connectString);
    } catch (const odbc::Error&) {
        return result;
    }
    CZARVINDO_CONNECTS source(file);
    try {
        source.Open(kExportTable);
    } catch (const odbc::Error&) {
        result.status = ImportStatus::Empty;
        return result;
    }
    if (source.IsEOF()) {
        result.status = ImportStatus::Empty;
        return result;
    }
    // The stored target connect string is decrypted first. It is kept only when it is empty or
    // odbc::IsHarmlessConnectString accepts it.
    const std::u16string target = DecryptText(ReadBlobText(source.m_ODBC));
    const bool keepTarget = target.empty() || odbc::IsHarmlessConnectString(target);

    // The lock is held until return, covering the open and the whole insert.
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        result.status = ImportStatus::Refused;
        // Tried again with a short wait only, not CONFIGLOCKWAIT.
        result.reason = state.configHeld ? HeldConfigDatabaseText(state)
                                         : ConfigFileRefusal(state.dataFolder).value_or(UiText(69));
        return result;
    }
    try {
        CZARVINDO_CONNECTS added(state.configDatabase);
        added.Open();
        added.AddNew();
        CopyConnectsRecord(source, added);
        added.m_ACCOUNTID = -1;
        if (!keepTarget) {
            // The new row gets an empty connect string in place of the file's one.
            WriteBlobText(u"", added.m_ODBC);
            result.connectStringCleared = true;
        }
        source.Close();
        added.Update();
        result.status = ImportStatus::Imported;
        result.newId = static_cast<int>(added.AddedId());
    } catch (const odbc::Error& e) {
        // Nothing was added, so no connect string counts as dropped.
        result.connectStringCleared = false;
        // A trigger of the configuration database dropped the row.
        if (e.state() == kRowNotAddedState) {
            result.status = ImportStatus::Refused;
            result.reason = UiText(1559);
            return result;
        }
        // The configuration database refuses a text longer than its column.
        if (e.state() == u"22001") {
            result.status = ImportStatus::TextTooLong;
            return result;
        }
        result.status = ImportStatus::Refused;
        // Any other driver error becomes Refused, with the lock reason or the driver's masked
        // text.
        result.reason = RefusalReason(state, e);
    }
    return result;
}
