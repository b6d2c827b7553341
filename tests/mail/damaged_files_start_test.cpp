// The program zarvindo started on damaged files of its own (config.ini, the language file,
// zarvindo.db): it ends with the exit code that says so and a message, never with a crash
// or 0, and leaves the user's files as they were. Unattended and window starts alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/start_up.h"
#include "core/desktop/show_ui_request.h"
#include "core/settings/settings_loader.h"
#include "core/settings/system_folders.h"
#include "core/texts/built_in_texts.h"
#include "core/texts/language_file.h"
#include "core/texts/ui_text.h"
#include "platform/odbc/connection.h"
#include "platform/odbc/statement.h"
#include "platform/text/clock.h"
#include "platform/text/format.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/log_lines.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/runsetup/child_process.h"
#include "tests/runsetup/held_database.h"

namespace mailtest {
namespace {

namespace fs = std::filesystem;

// A window start that does not end by itself is killed after this and fails the test.
constexpr std::chrono::seconds kLimit(60);

const std::vector<std::string> kUnattended = {"/silent"};
const std::vector<std::string> kWindow = {};

std::string StartName(const std::vector<std::string>& args) {
    return args.empty() ? "window start" : "unattended start";
}

// Bytes that are no database, no language file and no settings.
std::string RandomBytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) {
        bytes += static_cast<char>((i * 7919 + 13) % 256);
    }
    return bytes;
}

// A private home for the program: settings in config/ naming data/ as the data folder, the
// default data folder default/ (absent until a start makes it), its own runtime folder.
class DamagedFilesStart : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        for (const fs::path& folder : {Config(), Data(), Home(), root() / "runtime"}) {
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        }
        fs::permissions(root(), fs::perms::owner_all, fs::perm_options::replace);
        settings_ = "[CONFIG]\nAUTOUPDATE=0\nDATA=" + Data().string() + "/\n";
        fixtures::WriteFileBytes(Config() / "config.ini", settings_);
        // A configuration database as a first run leaves it, with a connection in it.
        const auto first = Run(kUnattended);
        ASSERT_EQ(first.exitCode, 0) << first.output;
        odbc::Connection db;
        db.Connect(fixtures::SqliteConnectString(Database().string()));
        db.Execute(
            u"INSERT INTO \"ZARVINDO_CONNECTS\" (\"NAME\", \"ENABLED\") VALUES ('Orders', 0)");
        db.Execute(u"PRAGMA wal_checkpoint(TRUNCATE)");
        db.Disconnect();
        database_ = fixtures::ReadFileBytes(Database());
        // The default data folder is made at every start; a test looks whether it is made.
        fs::remove_all(DefaultData());
    }

    fs::path root() const { return dir_.path(); }
    fs::path Config() const { return root() / "config"; }
    fs::path Data() const { return root() / "data"; }
    fs::path DefaultData() const { return root() / "default"; }
    fs::path Home() const { return root() / "home"; }
    fs::path Database() const { return Data() / "zarvindo.db"; }

    std::vector<std::string> Env() const {
        std::vector<std::string> env = {
            std::string(kConfigDirVariable) + "=" + Config().string(),
            std::string(kDataDirVariable) + "=" + DefaultData().string(),
            "HOME=" + Home().string(),
            "XDG_CONFIG_HOME=" + (Home() / ".config").string(),
            "XDG_RUNTIME_DIR=" + (root() / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen"};
        if (asOrdinaryUser_) {
            env.push_back("ODBCSYSINI=" + (root() / "odbc").string());
        }
        return env;
    }

    runsetup::ChildResult Run(const std::vector<std::string>& args,
                              const std::string& program = std::string(ZV_BINARY_DIR) +
                                                           "/zarvindo") {
        return runsetup::RunChild(AsUser(program), AsUser(program, args), Env(), kLimit);
    }

    // Root passes every access check: the starts then run as an ordinary user, to whom the
    // whole home is given, with a copy of the driver list that this user can read.
    void StartAsOrdinaryUser() {
        const fs::path odbc = root() / "odbc";
        fs::create_directories(odbc);
        fs::copy_file(fixtures::UsePrivateOdbcIni() / "odbcinst.ini", odbc / "odbcinst.ini");
        for (const auto& e : fs::recursive_directory_iterator(root())) {
            ASSERT_EQ(::lchown(e.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0) << e.path();
        }
        ASSERT_EQ(::lchown(root().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
        asOrdinaryUser_ = true;
    }

    std::string AsUser(const std::string& program) const {
        return asOrdinaryUser_ ? "/usr/bin/setpriv" : program;
    }
    std::vector<std::string> AsUser(const std::string& program,
                                    const std::vector<std::string>& args) const {
        if (!asOrdinaryUser_) {
            return args;
        }
        const std::string id = std::to_string(kOrdinaryUser);
        std::vector<std::string> all = {"--reuid=" + id, "--regid=" + id, "--clear-groups", "--",
                                        program};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    // A window start that is to open: it listens for show requests, then stays for `settle`
    // without ending by itself, and is ended with SIGTERM (which it leaves to the system).
    // A start that ended by itself shows its exit code instead.
    fs::path ShowUiSocket() const {
        return Config() / "locks" / txt::ToUtf8(ComputerName()) / kShowUiSocket;
    }

    // `watch` is called every few milliseconds while the window start runs.
    runsetup::ChildResult OpenWindow(std::chrono::seconds settle,
                                     const std::function<void()>& watch = {}) {
        const fs::path socket = ShowUiSocket();
        fs::remove(socket);
        const std::string program = std::string(ZV_BINARY_DIR) + "/zarvindo";
        runsetup::Child window(AsUser(program), AsUser(program, {}), Env());
        const auto ended = [&] {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(window.pid()), &info,
                            WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == window.pid();
        };
        auto deadline = std::chrono::steady_clock::now() + kLimit;
        while (!fs::is_socket(socket) && !ended() && std::chrono::steady_clock::now() < deadline) {
            if (watch) {
                watch();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        deadline = std::chrono::steady_clock::now() + settle;
        while (!ended() && std::chrono::steady_clock::now() < deadline) {
            if (watch) {
                watch();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        window.Signal(SIGTERM);
        return window.Wait();
    }

    // Today's log of the data folder, lines without their time stamps.
    std::vector<std::u16string> Log() const {
        return fixtures::LogLines(fixtures::ReadFileBytes(
            Data() / "logs" / txt::ToUtf8(ComputerName()) /
            (txt::ToUtf8(txt::FormatLocal(txt::Now(), "%Y-%m-%d")) + ".txt")));
    }

    // Every path below `folder` with its size and a hash of its bytes ("" for a folder).
    static std::map<fs::path, std::string> Tree(const fs::path& folder) {
        std::map<fs::path, std::string> tree;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (e.is_regular_file() && !e.is_symlink()) {
                const std::string bytes = fixtures::ReadFileBytes(e.path());
                tree[e.path()] = std::to_string(bytes.size()) + " bytes, hash " +
                                 std::to_string(std::hash<std::string>()(bytes));
            } else {
                tree[e.path()] = "";
            }
        }
        return tree;
    }

    // nobody
    static constexpr uid_t kOrdinaryUser = 65534;

    fixtures::TempDir dir_{"zvdamaged"};
    bool asOrdinaryUser_ = false;
    std::string settings_;
    std::string database_;
};

// config.ini cut short loses its [CONFIG] section and with it the data folder: a start that
// went on would make a new, empty configuration database in the default data folder.
TEST_F(DamagedFilesStart, ASettingsFileThatCannotBeReadChangesNothing) {
    // A FIFO without a writer kept every start waiting in its open; a device is read
    // without end.
    enum class Kind { File, Folder, Fifo, Device };
    struct Case {
        const char* name;
        Kind kind;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"cut short", Kind::File, settings_.substr(0, 5), "it has no [CONFIG] section"},
        {"random bytes", Kind::File, RandomBytes(1000), "it has no [CONFIG] section"},
        {"a folder", Kind::Folder, "", "it cannot be read"},
        {"a FIFO", Kind::Fifo, "", "it is not a regular file"},
        {"a link to a device", Kind::Device, "", "it is not a regular file"},
    };
    const fs::path ini = Config() / "config.ini";
    for (const auto& c : cases) {
        fs::remove_all(ini);
        switch (c.kind) {
            case Kind::File:
                fixtures::WriteFileBytes(ini, c.bytes);
                break;
            case Kind::Folder:
                fs::create_directory(ini);
                break;
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
                break;
            case Kind::Device:
                fs::create_symlink("/dev/zero", ini);
                break;
        }
        const auto before = Tree(root());
        for (const auto& args : {kUnattended, kWindow}) {
            SCOPED_TRACE(std::string(c.name) + ", " + StartName(args));
            const auto r = Run(args);
            ASSERT_EQ(r.signal, 0) << r.output;
            EXPECT_EQ(r.exitCode, kExitDamagedSettings) << r.output;
            EXPECT_NE(r.output.find("Critical Error: The settings file " + ini.string() +
                                    " cannot be read as settings: " + c.reason +
                                    ". It may be damaged. It was left as it is, and nothing "
                                    "was started."),
                      std::string::npos)
                << r.output;
            // Not a byte changed, no folder made: no default data folder, no log line, no
            // lock file.
            EXPECT_EQ(Tree(root()), before);
        }
    }
}

TEST_F(DamagedFilesStart, ADamagedConfigurationDatabaseIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::string bytes;  // empty = zarvindo.db is a folder
    } cases[] = {
        {"cut short", database_.substr(0, database_.size() / 2)},
        {"random bytes", RandomBytes(20000)},
        {"a folder", ""},
    };
    const std::string line = "The configuration database " + Database().string() +
                             " cannot be opened: it is damaged or not a database. It was left "
                             "as it is, and the start ends.";
    for (const auto& c : cases) {
        fs::remove_all(Database());
        if (c.bytes.empty()) {
            fs::create_directory(Database());
        } else {
            fixtures::WriteFileBytes(Database(), c.bytes);
        }
        for (const auto& args : {kUnattended, kWindow}) {
            SCOPED_TRACE(std::string(c.name) + ", " + StartName(args));
            const std::size_t logged = Log().size();
            const auto r = Run(args);
            ASSERT_EQ(r.signal, 0) << r.output;
            EXPECT_EQ(r.exitCode, kExitConfigDatabase) << r.output;
            EXPECT_NE(r.output.find(line), std::string::npos) << r.output;
            const auto log = Log();
            ASSERT_GT(log.size(), logged);
            EXPECT_EQ(log.back(), txt::FromUtf8(line));
            if (c.bytes.empty()) {
                EXPECT_TRUE(fs::is_directory(Database()));
                EXPECT_TRUE(fs::is_empty(Database()));
            } else {
                EXPECT_EQ(fixtures::ReadFileBytes(Database()), c.bytes);
            }
            for (const char* beside : {"-wal", "-shm", "-journal"}) {
                EXPECT_FALSE(fs::exists(Database().string() + beside)) << beside;
            }
            EXPECT_FALSE(fs::exists(DefaultData() / "zarvindo.db"));
        }
    }
}

// A data folder that cannot be reached holds nothing that could be damaged: an unattended
// start ends 6 and says the folder cannot be reached; a window opens without a database, so
// that another folder can be chosen. Nothing is made or changed on the way.
TEST_F(DamagedFilesStart, ADataFolderThatCannotBeReachedIsNotDamaged) {
    const fs::path plain = root() / "plain";
    fixtures::WriteFileBytes(plain, "the user's own file");
    struct Case {
        const char* name;
        fs::path folder;
        std::string reason;
    } cases[] = {
        {"a path through a plain file", plain / "data", "Not a directory"},
        {"a folder without access", Data(), "Permission denied"},
    };
    if (::geteuid() == 0) {
        StartAsOrdinaryUser();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool locked = c.folder == Data();
        fixtures::WriteFileBytes(Config() / "config.ini",
                                 "[CONFIG]\nAUTOUPDATE=0\nDATA=" + c.folder.string() + "/\n");
        if (asOrdinaryUser_) {
            ASSERT_EQ(::lchown((Config() / "config.ini").c_str(), kOrdinaryUser, kOrdinaryUser), 0);
        }
        const auto before = Tree(Data());
        if (locked) {
            fs::permissions(Data(), fs::perms::none, fs::perm_options::replace);
        }
        const std::string line =
            "The data folder cannot be reached, so the configuration database cannot be opened: " +
            c.folder.string() + "/ (" + c.reason + "). ";

        const auto run = Run(kUnattended);
        EXPECT_EQ(run.exitCode, kExitConfigDatabase) << run.output;
        EXPECT_NE(run.output.find(line + "Nothing was run."), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("it is damaged"), std::string::npos) << run.output;

        // A run while the window is open ends 3 and says only that.
        std::optional<runsetup::ChildResult> meanwhile;
        const auto window = OpenWindow(std::chrono::seconds(3), [&] {
            if (!meanwhile && fs::is_socket(ShowUiSocket())) {
                meanwhile = Run(kUnattended);
            }
        });
        EXPECT_EQ(window.signal, SIGTERM) << "exit " << window.exitCode << ": " << window.output;
        EXPECT_NE(window.output.find("Configuration database: " + line +
                                     "Another data folder can be chosen on the settings page."),
                  std::string::npos)
            << window.output;
        EXPECT_EQ(window.output.find("it is damaged"), std::string::npos) << window.output;
        ASSERT_TRUE(meanwhile.has_value());
        EXPECT_EQ(meanwhile->exitCode, kExitInstanceActive) << meanwhile->output;
        EXPECT_EQ(meanwhile->output,
                  "zarvindo: another run or the main window is active; nothing was run.\n");

        if (locked) {
            fs::permissions(Data(), fs::perms::owner_all, fs::perm_options::replace);
        }
        EXPECT_EQ(Tree(Data()), before);
        EXPECT_EQ(fixtures::ReadFileBytes(plain), "the user's own file");
    }
}

// Another program that holds zarvindo.db in exclusive locking mode, so that it cannot even
// be read: the start waits for it once, as long as CONFIGLOCKWAIT, and says it is locked.
// An unattended start then ends 5 without running; a window opens right after its one box,
// without reading the database again and without the driver's text.
TEST_F(DamagedFilesStart, ADatabaseHeldByAnotherProgramIsWaitedForOnce) {
    constexpr int kWait = 5;
    fixtures::WriteFileBytes(Config() / "config.ini",
                             settings_ + "CONFIGLOCKWAIT=" + std::to_string(kWait) + "\n");
    runsetup::HeldDatabase holder(Database());
    const std::string line =
        "The configuration database is locked by another program and was not free within the "
        "wait (CONFIGLOCKWAIT): " +
        Database().string() + " (" + std::to_string(kWait) + " s). ";
    // What the start must not say about a locked database.
    const std::string writable = "writable";

    const std::size_t logged = Log().size();
    const auto run = Run(kUnattended);
    EXPECT_EQ(run.exitCode, kExitConnectionFailed) << run.output;
    // The documented bound: one CONFIGLOCKWAIT for the run (it has no connection it could
    // list), here with a generous margin.
    EXPECT_LT(run.seconds, kWait + 10.0) << run.output;
    EXPECT_GE(run.seconds, kWait - 1.0) << run.output;
    EXPECT_NE(run.output.find(line + "Nothing was run."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(writable), std::string::npos) << run.output;
    const auto log = Log();
    ASSERT_GT(log.size(), logged);
    EXPECT_EQ(log.back(), txt::FromUtf8(line + "Nothing was run."));

    // The window's last start step logs the timer's state.
    const auto windowStood = [&] {
        const auto lines = Log();
        return std::count(lines.begin(), lines.end(), BuiltInEnglishTexts().at(1436));
    };
    const auto stoodBefore = windowStood();
    const auto started = std::chrono::steady_clock::now();
    std::chrono::duration<double> opened{0};
    const auto window = OpenWindow(std::chrono::seconds(2 * kWait), [&] {
        if (opened.count() == 0 && windowStood() > stoodBefore) {
            opened = std::chrono::steady_clock::now() - started;
        }
    });
    EXPECT_EQ(window.signal, SIGTERM) << "exit " << window.exitCode << ": " << window.output;
    EXPECT_GT(opened.count(), 0) << window.output;
    EXPECT_LT(opened.count(), 2.0 * kWait) << window.output;
    const std::string box =
        "Configuration database: " + line + "It is opened again when it is needed.";
    EXPECT_NE(window.output.find(box), std::string::npos) << window.output;
    EXPECT_EQ(window.output.find("Configuration database: "),
              window.output.rfind("Configuration database: "))
        << window.output;
    // The driver's own text.
    EXPECT_EQ(window.output.find("[SQLite]"), std::string::npos) << window.output;
    EXPECT_EQ(window.output.find(writable), std::string::npos) << window.output;

    holder.Release();
    // The other program's change and everything else stays; the next run is as before.
    EXPECT_EQ(Run(kUnattended).exitCode, 0);
    odbc::Connection db;
    db.Connect(fixtures::SqliteConnectString(Database().string()));
    odbc::Statement st(db);
    st.ExecDirect(u"SELECT COUNT(*), MAX(\"NAME\") FROM \"ZARVINDO_CONNECTS\"");
    ASSERT_TRUE(st.Fetch());
    EXPECT_EQ(st.GetInt(1), 1);
    EXPECT_EQ(st.GetText(2), u"Orders");
}

// SQLite takes an empty file as an empty database: the start goes on, and says so.
TEST_F(DamagedFilesStart, AnEmptyConfigurationDatabaseIsMadeAnewAndSaidSo) {
    fixtures::WriteFileBytes(Database(), "");
    const auto r = Run(kUnattended);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::u16string log = fixtures::JoinLines(Log());
    EXPECT_TRUE(txt::Contains(log, u"The configuration database " +
                                       txt::FromUtf8(Database().string()) +
                                       u" was an empty file; it was set up anew, without "
                                       u"accounts or connections.\n"))
        << txt::ToUtf8(log);
    EXPECT_GT(fs::file_size(Database()), 0u);
}

// A copy of the program under another name, started as cron starts it (/silent, no
// display), and a window start of it: each ends 255 and says why on standard error before
// anything of the window is made; so does a name that only contains "zarvindo".
TEST_F(DamagedFilesStart, AProgramFileOfAnotherNameEnds255) {
    std::vector<std::string> env = Env();
    for (const char* unset : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        env.emplace_back(unset);
    }
    for (const char* name : {"zv-orders", "zarvindo-6.4"}) {
        const fs::path program = root() / "prog" / name;
        fs::create_directories(program.parent_path());
        fs::copy_file(std::string(ZV_BINARY_DIR) + "/zarvindo", program);
        const auto before = Tree(root());
        for (const auto& args : {kUnattended, kWindow}) {
            SCOPED_TRACE(std::string(name) + ", " + StartName(args));
            const auto r = runsetup::RunChild(program.string(), args, env, kLimit);
            ASSERT_EQ(r.signal, 0) << r.output;
            EXPECT_EQ(r.exitCode, kExitBadProgramPath) << r.output;
            EXPECT_EQ(r.output, "zarvindo: the program file " + program.string() +
                                    " is not named zarvindo; nothing was started.\n");
            EXPECT_EQ(Tree(root()), before);
        }
    }
}

// A data folder on a read-only file system (a read-only bind mount, since root passes every
// mode check): an unattended start ends 6 and says that the folder cannot be written, not
// that it is damaged or the driver's text; a window opens as for a folder it cannot reach,
// after one box that says the same, so that another folder can be chosen. In English and
// in German; nothing is changed.
TEST_F(DamagedFilesStart, AReadOnlyDataFolderIsNotDamaged) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a read-only bind mount needs root";
    }
    if (::mount(Data().c_str(), Data().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "mounting was refused: " << std::strerror(errno);
    }
    struct Unmount {
        fs::path folder;
        ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
    } unmount{Data()};
    if (::mount(nullptr, Data().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "a read-only remount was refused: " << std::strerror(errno);
    }
    UiTextTable german;
    ASSERT_TRUE(LoadLanguageFile(
        german, txt::FromUtf8(std::string(ZV_SOURCE_DIR) + "/resources/res/deutsch.lang")));
    const UiTextTable& english = BuiltInEnglishTexts();
    struct Language {
        const char* name;
        std::string settings;
        const UiTextTable& texts;
    };
    const auto before = Tree(Data());
    for (const Language& l : {Language{"English", settings_, english},
                              Language{"German", settings_ + "LANGFILE=deutsch.lang\n", german}}) {
        SCOPED_TRACE(l.name);
        fixtures::WriteFileBytes(Config() / "config.ini", l.settings);
        const auto text = [&](int n) { return txt::ToUtf8(l.texts.at(n)); };
        const std::string line = text(1566) + " " + Data().string() + "/ (Read-only file system). ";

        const auto r = Run(kUnattended);
        ASSERT_EQ(r.signal, 0) << r.output;
        EXPECT_EQ(r.exitCode, kExitConfigDatabase) << r.output;
        EXPECT_NE(r.output.find(line + text(1541)), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("[SQLite]"), std::string::npos) << r.output;

        const auto window = OpenWindow(std::chrono::seconds(3));
        EXPECT_EQ(window.signal, SIGTERM) << "exit " << window.exitCode << ": " << window.output;
        EXPECT_NE(window.output.find(text(70) + ": " + line + text(1542)), std::string::npos)
            << window.output;
        for (const auto& wrong : {std::string("[SQLite]"), text(69).substr(0, 40)}) {
            EXPECT_EQ(window.output.find(wrong), std::string::npos) << window.output;
        }
    }
    EXPECT_EQ(Tree(Data()), before);
}

// A language file from which no text can be read ends every start with 1 and the fixed
// message on standard error (the log folder is not known yet).
TEST_F(DamagedFilesStart, ALanguageFileWithoutTextsEndsTheStart) {
    const fs::path program = root() / "prog" / "zarvindo";
    fs::create_directories(program.parent_path() / "res");
    fs::copy_file(std::string(ZV_BINARY_DIR) + "/zarvindo", program);
    const fs::path english = program.parent_path() / "res" / "english.lang";
    struct Case {
        const char* name;
        std::string settings;  // config.ini
        std::string language;  // english.lang beside the program copy
    } cases[] = {
        // The language file's name left empty: its path is the res/ folder.
        {"LANGFILE left empty", settings_ + "LANGFILE=\n", ""},
        {"an empty file", settings_, ""},
        {"random bytes", settings_, RandomBytes(5000)},
    };
    for (const auto& c : cases) {
        fixtures::WriteFileBytes(Config() / "config.ini", c.settings);
        fixtures::WriteFileBytes(english, c.language);
        const auto before = Tree(Data());
        for (const auto& args : {kUnattended, kWindow}) {
            SCOPED_TRACE(std::string(c.name) + ", " + StartName(args));
            const auto r = Run(args, program.string());
            ASSERT_EQ(r.signal, 0) << r.output;
            EXPECT_EQ(r.exitCode, kExitNoLanguageFile) << r.output;
            EXPECT_NE(r.output.find("Critical Error: Language file not found or damaged. Please "
                                    "re-install the software."),
                      std::string::npos)
                << r.output;
            EXPECT_EQ(Tree(Data()), before);
        }
    }
}

// A language file cut short is used as far as it goes; the run's log lines carry the
// built-in English texts where the file ends, and one line says how many were missing.
TEST_F(DamagedFilesStart, ALanguageFileCutShortIsCompletedFromEnglish) {
    const fs::path program = root() / "prog" / "zarvindo";
    fs::create_directories(program.parent_path() / "res");
    fs::copy_file(std::string(ZV_BINARY_DIR) + "/zarvindo", program);
    const fs::path german = program.parent_path() / "res" / "deutsch.lang";
    fixtures::WriteFileBytes(
        german,
        fixtures::ReadFileBytes(fs::path(ZV_SOURCE_DIR) / "resources" / "res" / "deutsch.lang")
            .substr(0, 20001));  // an odd byte count: cut inside a character
    UiTextTable cut;
    ASSERT_TRUE(LoadLanguageFile(cut, txt::FromUtf8(german.string())));
    // The start and end lines of the run are among the lost texts.
    ASSERT_TRUE(cut.at(1400).empty() && cut.at(1432).empty());
    const int lacking = FillMissingTexts(cut);
    ASSERT_GT(lacking, 100);
    ASSERT_EQ(cut.at(1400), BuiltInEnglishTexts().at(1400));
    fixtures::WriteFileBytes(Config() / "config.ini", settings_ + "LANGFILE=deutsch.lang\n");

    const std::size_t logged = Log().size();
    const auto r = Run(kUnattended, program.string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto all = Log();
    const std::vector<std::u16string> log(all.begin() + static_cast<std::ptrdiff_t>(logged),
                                          all.end());
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], txt::Format(u"The language file %s lacks %d texts; the built-in English "
                                  u"texts are used for them.",
                                  txt::FromUtf8(german.string()), lacking));
    EXPECT_TRUE(txt::Contains(fixtures::JoinLines(log),
                              cut.at(1400) + u" Plovex Zarvindo 6.4.0 /silent\n"));
    EXPECT_EQ(log.back(), cut.at(1432));
    for (const auto& line : log) {
        EXPECT_FALSE(line.empty() || line.starts_with(u" ")) << txt::ToUtf8(line);
    }
}

}  // namespace
}  // namespace mailtest
