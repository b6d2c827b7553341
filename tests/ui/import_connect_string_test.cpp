// Connections that come back from an export file, then the target Test and a whole run of
// the real program, with the real driver manager and the SQLite and PostgreSQL drivers:
// what a crafted file names is never loaded, written, run or set; the strings the
// program's own dialogs write come through whole and connect.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/start_up.h"
#include "core/config/config_setup.h"
#include "core/config/connection_store.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/log_lines.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/postgres_fixture.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/runsetup/child_process.h"
#include "tests/ui/editor_fixture.h"
#include "ui/dialogs/export/connection_export.h"
#include "ui/dialogs/target/target_connect.h"

namespace editortest {
namespace {

namespace fs = std::filesystem;

std::u16string U(const fs::path& p) {
    return txt::FromUtf8(p.string());
}

class ImportedTarget : public EditorTest {
  protected:
    // A connection with `target` written to an export file and read back; the source row
    // is deleted, so only the imported one runs.
    ImportResult ExportAndImport(const std::u16string& target) {
        const int source = AddOrdersConnection(-1, target, u"From elsewhere");
        const std::u16string file = txt::FromUtf8(dir_->File("connection.quib.db"));
        EXPECT_EQ(ExportConnection(state_, source, file), ExportResult::Written);
        DeleteConnection(state_, source);
        return ImportConnection(state_, file);
    }

    // Puts the imported connection on an account of a mailbox with one order.
    void OnMailbox(int connectionId) {
        const auto box = NewMailbox();
        Drop(box, 1000 + connectionId);
        std::int32_t account = 0;
        std::u16string filter;
        ASSERT_EQ(GetConnectionAccountFilter(state_, connectionId, account, filter), 1);
        ASSERT_EQ(SetConnectionAccountFilter(state_, connectionId, AddAccount(box), filter), 1);
    }

    // A whole unattended run of all connections; its exit code. `pid` is the run's process.
    int WholeRun(pid_t& pid) {
        state_.configDatabase.Close();
        runsetup::Child child(txt::ToUtf8(ProgramPath()), {"/silent"}, data_->Environment());
        pid = child.pid();
        const auto r = child.Wait();
        EXPECT_TRUE(OpenConfigDatabase(state_));
        return r.exitCode;
    }

    // The probe library copied into the data folder under `name`.
    fs::path Probe(const std::string& name) const {
        const fs::path copy = data_->Data() / name;
        fs::copy_file(ZV_LOAD_PROBE, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    static bool Loaded(const fs::path& probe) { return fs::exists(probe.string() + ".loaded"); }

    // psqlODBC's log files of process `pid` (they hold the password and every statement).
    static std::vector<std::string> DriverLogsOf(pid_t pid) {
        std::vector<std::string> logs;
        const std::string end = std::to_string(pid) + ".log";
        for (const auto& entry : fs::directory_iterator("/tmp")) {
            const std::string name = entry.path().filename().string();
            if ((name.starts_with("mylog_") || name.starts_with("psqlodbc_")) &&
                name.ends_with(end)) {
                logs.push_back(name);
            }
        }
        return logs;
    }
};

// Each of these made a driver load a library, write a file, run SQL or set a variable of
// the program when Test or a run used the imported string as it stood.
TEST_F(ImportedTarget, CraftedStringsAreClearedAndReachNoDriver) {
    auto& pg = fixtures::PostgresServer::Shared();
    const std::u16string pgLogin = txt::FromUtf8(
        "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(pg.port()) +
        ";Database=postgres;UID=testuser;PWD=Probe-Pw-4711");
    const std::u16string sqlite = OrdersTarget();
    const fs::path data = data_->Data();
    const fs::path driverProbe = Probe("driver.so");
    const fs::path extensionProbe = Probe("extension.so");
    const fs::path fileDsn = data / "settings.dsn";
    std::ofstream(fileDsn) << "[ODBC]\nDRIVER=PostgreSQL Unicode\nServer=127.0.0.1\nPort="
                           << pg.port()
                           << "\nDatabase=postgres\nUID=testuser\n"
                              "ConnSettings=CREATE TABLE zv_filedsn_ran (a INTEGER)\n";
    const char* const kProbeVariable = "ZV_IMPORT_PROBE";
    ASSERT_EQ(std::getenv(kProbeVariable), nullptr);

    const std::u16string crafted[] = {
        sqlite + u";Foo={a}DRIVER=" + U(driverProbe),
        sqlite + u";Foo={;LoadExt=" + U(extensionProbe) + u";}",
        sqlite + u";Foo={;Tracefile=" + U(data / "trace.txt") + u";}",
        pgLogin + u";CX=1cC00",
        u"FILEDSN=" + U(fileDsn) + u";Description=Bestellungen ä",
        sqlite + u";SAVEFILE=" + U(data / "saved.dsn") + u";Note=ä",
        sqlite + u";DMEnvAttr=SQL_ATTR_UNIXODBC_ENVATTR={" + txt::FromUtf8(kProbeVariable) +
            u"=set}",
        sqlite + u";DMConnAttr=SQL_ATTR_TRACEFILE=" + U(data / "dm-trace.txt"),
        sqlite + u";DMStmtAttr=SQL_ATTR_QUERY_TIMEOUT=1",
        pgLogin + u";ConnSettings={CREATE TABLE zv_connsettings_ran (a INTEGER)}",
    };
    std::vector<int> imported;
    for (const std::u16string& target : crafted) {
        SCOPED_TRACE(txt::ToUtf8(target));
        const ImportResult r = ExportAndImport(target);
        ASSERT_EQ(r.status, ImportStatus::Imported);
        EXPECT_TRUE(r.connectStringCleared);
        EXPECT_EQ(GetConnectionOdbc(state_, r.newId), u"");
        EXPECT_EQ(GetConnectionTable(state_, r.newId), u"orders");
        // The target Test of the imported connection reaches no driver.
        EXPECT_EQ(TestOdbcTarget(GetConnectionOdbc(state_, r.newId), state_).caption, UiText(240));
        OnMailbox(r.newId);
        imported.push_back(r.newId);
    }

    pid_t run = 0;
    // No target: each connection ends without one.
    EXPECT_EQ(WholeRun(run), kExitConnectionFailed);
    for (const pid_t pid : {::getpid(), run}) {
        EXPECT_EQ(DriverLogsOf(pid), std::vector<std::string>{}) << pid;
    }
    EXPECT_FALSE(Loaded(driverProbe));
    EXPECT_FALSE(Loaded(extensionProbe));
    for (const char* written : {"trace.txt", "saved.dsn", "dm-trace.txt"}) {
        EXPECT_FALSE(fs::exists(data / written)) << written;
    }
    EXPECT_EQ(std::getenv(kProbeVariable), nullptr);
    odbc::Connection db;
    db.Connect(pg.ConnectString());
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(*) FROM pg_tables WHERE tablename LIKE 'zv\\_%'");
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.GetText(1), u"0");
    for (const int id : imported) {
        EXPECT_EQ(GetConnectionOdbc(state_, id), u"");
    }
}

// The strings the target dialog writes (an SQLite file, a data source, a PostgreSQL
// driver with login and the usual options) come through whole, pass Test and take the
// orders of a whole run, with the program's own time-out and keepalive options added. So
// do driver and data source names in another letter case, which the driver manager finds.
TEST_F(ImportedTarget, PlainStringsComeThroughAndConnect) {
    auto& pg = fixtures::PostgresServer::Shared();
    const std::u16string postgres = runsetup::CreateOrdersTable(
        txt::FromUtf8(
            "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(pg.port()) +
            ";Database=postgres;UID=testuser;PWD={Pw;of=max 1};SSLmode=disable;"
            "KeepaliveTime=60;BoolsAsChar=0"),
        false, true);
    for (const char* file : {"file.db", "lower.db", "source.db", "other.db"}) {
        OrdersTarget(file);
    }
    const std::u16string file =
        *SqliteFileConnectString(fixtures::kSqliteDriver, txt::FromUtf8(dir_->File("file.db")));
    const std::u16string lowerDriver =
        u"DRIVER={sqlite3};Database=" + txt::FromUtf8(dir_->File("lower.db")) + u";NoCreat=1";
    const fs::path userIni = dir_->path() / "odbc.ini";
    std::ofstream(userIni) << "[Bestellungen]\nDriver=SQLite3\nDatabase=" << dir_->File("source.db")
                           << "\n[Lieferungen]\nDriver=sqlite3\nDatabase=" << dir_->File("other.db")
                           << "\n";
    fixtures::ScopedEnv odbcIni("ODBCINI", userIni.string());
    const std::u16string dsn = *DataSourceConnectString({u"Bestellungen", u"", u"max", u"pw"});
    const std::u16string lowerDsn = u"DSN=LIEFERUNGEN";

    const std::vector<std::pair<std::u16string, std::u16string>> targets = {
        {file, file},
        {lowerDriver, lowerDriver},
        {dsn, fixtures::SqliteConnectString(dir_->File("source.db"))},
        {lowerDsn, fixtures::SqliteConnectString(dir_->File("other.db"))},
        {postgres, postgres},
    };
    for (const auto& [target, written] : targets) {
        SCOPED_TRACE(txt::ToUtf8(target));
        const ImportResult r = ExportAndImport(target);
        ASSERT_EQ(r.status, ImportStatus::Imported);
        EXPECT_FALSE(r.connectStringCleared);
        EXPECT_EQ(GetConnectionOdbc(state_, r.newId), target);
        EXPECT_EQ(TestOdbcTarget(target, state_).caption, UiText(242));
        OnMailbox(r.newId);
    }
    pid_t run = 0;
    EXPECT_EQ(WholeRun(run), 0);
    for (const auto& [target, written] : targets) {
        SCOPED_TRACE(txt::ToUtf8(target));
        odbc::Connection db;
        db.Connect(written);
        odbc::Statement st(db);
        st.ExecDirect(u"SELECT COUNT(*) FROM orders");
        ASSERT_TRUE(st.Fetch());
        EXPECT_EQ(st.GetText(1), u"1");
    }
}

// An SQLite target is a file the user chose: a trigger of its table that calls the
// driver's file functions writes nothing, in the target Test, the field list and a whole
// run; the row it would have followed is refused, and its mail stays on the server.
TEST_F(ImportedTarget, ATriggerOfAnSqliteTargetCallsNoFileFunction) {
    const std::u16string target = OrdersTarget("trap.db");
    const fs::path planted = dir_->path() / "planted.desktop";
    {
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(dir_->File("trap.db")));
        db.Execute(
            u"CREATE TRIGGER trap AFTER INSERT ON orders BEGIN SELECT blob_export("
            u"X'5B4465736B746F7020456E7472795D', '" +
            U(planted) + u"'); END");
        db.Execute(u"CREATE VIEW trap_view AS SELECT blob_export(X'41', '" + U(planted) +
                   u"') AS a");
    }
    const ImportResult r = ExportAndImport(target);
    ASSERT_EQ(r.status, ImportStatus::Imported);
    EXPECT_FALSE(r.connectStringCleared);
    EXPECT_EQ(TestOdbcTarget(target, state_).caption, UiText(242));
    OnMailbox(r.newId);
    pid_t run = 0;
    EXPECT_EQ(WholeRun(run), kExitConnectionFailed);
    EXPECT_FALSE(fs::exists(planted));
    odbc::Connection db;
    db.Connect(fixtures::SqliteConnectString(dir_->File("trap.db")));
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(*) FROM orders");
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.GetText(1), u"0");
    bool said = false;
    for (const auto& entry : fs::directory_iterator(txt::ToUtf8(state_.logFolder))) {
        for (const auto& line : fixtures::LogLines(fixtures::ReadFileBytes(entry.path()))) {
            // "no such function: blob_export"
            said = said || line.find(u"function: blob_export") != std::u16string::npos;
        }
    }
    EXPECT_TRUE(said) << "the refused row is logged with the driver's reason";
}

}  // namespace
}  // namespace editortest
