#include "ui/dialogs/export/connection_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "core/config/config_schema.h"
#include "core/config/config_setup.h"
#include "core/config/connects_recordset.h"
#include "core/config/enciphered_text.h"
#include "core/state/app_state.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/error.h"
#include "platform/odbc/harmless_connect_string.h"
#include "platform/odbc/installed_drivers.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"
#include "ui/dialogs/target/target_connect.h"

namespace fs = std::filesystem;

namespace {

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
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return fd.valid();
}

fs::path TemporaryBeside(const fs::path& target) {
    for (int n = 0;; ++n) {
        fs::path candidate = target;
        candidate += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
        if (!fs::exists(candidate)) {
            return candidate;
        }
    }
}

// Whether the file's export table has every column of a connection row. SQLite reads a
// quoted name that is no column as a text, so a table that lacks one would be read with
// the column's own name as its value.
bool HasConnectionColumns(odbc::Connection& file) {
    std::set<std::u16string> names;
    try {
        odbc::Statement st(file);
        st.ExecDirect(u"SELECT * FROM " + QuoteIdentifier(kExportTable) + u" WHERE 0 = 1");
        for (short i = 1, n = st.ColumnCount(); i <= n; ++i) {
            names.insert(txt::ToUpper(st.Describe(i).name));
        }
    } catch (const odbc::Error&) {
        return false;
    }
    const auto& columns = ConnectsTable().columns;
    return std::all_of(columns.begin(), columns.end(),
                       [&](const SchemaColumn& c) { return names.contains(txt::ToUpper(c.name)); });
}

}  // namespace

ExportResult ExportConnection(CAppState& state, int connectionId, const std::u16string& path) {
    const fs::path target(txt::ToUtf8(path));
    if (txt::ToLower(txt::FromUtf8(target.filename().string())) == kConfigDatabaseFileName) {
        return ExportResult::ConfigFileName;
    }
    const fs::path temporary = TemporaryBeside(target);
    const auto connectString = FileConnectString(state, txt::FromUtf8(temporary.string()), true);
    if (!IsConnectStringPath(path) || !connectString) {
        return ExportResult::UnusablePath;
    }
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
        file.Execute(CreateTableSql(ConnectsTable(), kExportTable));
    } catch (const odbc::Error&) {
        file.Disconnect();
        fs::remove(temporary, ignored);
        return ExportResult::TableNotCreated;
    }

    ExportResult result = ExportResult::Written;
    {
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
                    copy.m_ACCOUNTID = -1;
                    copy.Update();
                } catch (const odbc::Error&) {
                    result = ExportResult::CopyFailed;
                }
            }
        }
    }
    file.Disconnect();
    if (result == ExportResult::Written) {
        fs::rename(temporary, target, ignored);
        if (ignored) {
            result = ExportResult::CannotCreate;
        }
    }
    if (result != ExportResult::Written) {
        fs::remove(temporary, ignored);
    }
    return result;
}

ImportResult ImportConnection(CAppState& state, const std::u16string& path) {
    ImportResult result;
    const auto connectString = FileConnectString(state, path, false);
    if (!connectString) {
        return result;
    }
    odbc::Connection file;
    try {
        file.Connect(*connectString);
    } catch (const odbc::Error&) {
        return result;
    }
    const auto lock = state.configDatabase.Lock();
    if (!OpenConfigDatabase(state)) {
        return result;
    }
    result.status = ImportStatus::Empty;
    if (!HasConnectionColumns(file)) {
        return result;
    }
    CZARVINDO_CONNECTS source(file);
    // Only the first row is read, however many the file holds.
    source.filter = u"\"ID\" = (SELECT MIN(\"ID\") FROM \"ZARVINDO_EXPORT\")";
    try {
        source.Open(kExportTable);
    } catch (const odbc::Error&) {
        return result;
    }
    if (source.IsEOF()) {
        return result;
    }
    result.status = ImportStatus::Imported;
    const std::u16string target = DecryptText(ReadBlobText(source.m_ODBC));
    const bool keepTarget = target.empty() || odbc::IsHarmlessConnectString(target);
    try {
        CZARVINDO_CONNECTS copy(state.configDatabase);
        copy.Open();
        copy.AddNew();
        CopyConnectsRecord(source, copy);
        copy.m_ACCOUNTID = -1;
        if (!keepTarget) {
            WriteBlobText(u"", copy.m_ODBC);
            result.connectStringCleared = true;
        }
        source.Close();
        copy.Update();
        copy.filter = u"[ID] = (SELECT MAX([ID]) FROM [ZARVINDO_CONNECTS])";
        copy.Requery();
        if (!copy.IsEOF()) {
            result.newId = copy.m_ID;
        }
    } catch (const odbc::Error& e) {
        // The configuration database refuses a text longer than its column.
        if (e.state() == u"22001") {
            result.status = ImportStatus::TextTooLong;
            result.connectStringCleared = false;
        }
    }
    return result;
}
