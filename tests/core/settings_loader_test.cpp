#include "core/settings/settings_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/config_setup.h"
#include "core/config/enciphered_text.h"
#include "core/settings/system_folders.h"
#include "core/texts/ui_text.h"
#include "platform/ini/ini_file.h"
#include "platform/text/clock.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/fake_message_boxes.h"
#include "tests/fixtures/https_test_server.h"
#include "tests/fixtures/odbc_env.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A first start on an empty home: HOME and the program folder in a temporary folder, the
// shipped language files in the program's res/ folder.
class SettingsLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::UsePrivateOdbcIni();
        fs::create_directories(home());
        fs::create_directories(program() / "res");
        for (const char* name : {"english.lang", "deutsch.lang"}) {
            fs::copy_file(fs::path(ZV_SOURCE_DIR) / "resources" / "res" / name,
                          program() / "res" / name);
        }
        host_.programPath = txt::FromUtf8((program() / "zarvindo").string());
        host_.boxes = &boxes_;
        host_.fontInstalled = [](std::u16string_view) { return false; };
        host_.openUrl = [this](std::u16string_view url) {
            opened_.emplace_back(url);
            return true;
        };
    }
    void TearDown() override { UiTexts().Clear(); }

    fs::path home() const { return dir_.path() / "home"; }
    fs::path program() const { return dir_.path() / "prog"; }
    fs::path configFolder() const { return home() / ".config" / "Plovex" / "Zarvindo"; }
    fs::path dataFolder() const { return home() / "Documents" / "Plovex Zarvindo"; }
    static std::u16string Folder(const fs::path& p) { return txt::FromUtf8(p.string() + "/"); }

    void WriteConfig(const std::string& text) const {
        fs::create_directories(configFolder());
        fixtures::WriteFileBytes(configFolder() / "config.ini", text);
    }

    std::optional<int> Load() { return LoadSettings(state_, host_); }

    fixtures::TempDir dir_{"zv-settings"};
    fixtures::ScopedEnv homeEnv_{"HOME", (dir_.path() / "home").string()};
    fixtures::ScopedEnv xdgConfig_{"XDG_CONFIG_HOME", std::nullopt};
    fixtures::ScopedEnv configDir_{kConfigDirVariable, std::nullopt};
    fixtures::ScopedEnv dataDir_{kDataDirVariable, std::nullopt};
    CAppState state_;
    fixtures::FakeMessageBoxes boxes_;
    std::vector<std::u16string> opened_;
    SettingsHost host_;
};

TEST_F(SettingsLoaderTest, FirstStartCreatesTheFoldersAndUsesEveryDefault) {
    ASSERT_EQ(Load(), std::nullopt);
    const std::u16string computer = ComputerName();
    const std::u16string data = Folder(dataFolder());

    EXPECT_EQ(state_.programFolder, Folder(program()));
    EXPECT_EQ(state_.settingsFile, txt::FromUtf8((configFolder() / "config.ini").string()));
    EXPECT_EQ(state_.defaultDataFolder, data);
    EXPECT_EQ(state_.dataFolder, data);
    EXPECT_EQ(state_.logFolder, data + u"logs/" + computer + u"/");
    EXPECT_EQ(state_.emlFolder, data + u"eml/");
    EXPECT_EQ(state_.attachmentBaseFolder, data + u"att/");
    EXPECT_EQ(state_.attachmentFolder, data + u"att/" + computer + u"/");
    for (const auto& folder : {state_.logFolder, state_.emlFolder + computer + u"/",
                               state_.attachmentFolder, Folder(configFolder())}) {
        EXPECT_TRUE(fs::is_directory(txt::ToUtf8(folder))) << txt::ToUtf8(folder);
    }
    EXPECT_FALSE(fs::exists(configFolder() / "config.ini"));  // reading creates no file

    // The configuration database is made and open.
    EXPECT_EQ(state_.accessDriverName, u"SQLite3");
    EXPECT_EQ(state_.configConnectString, MakeConfigConnectString(u"SQLite3", data));
    EXPECT_TRUE(fs::is_regular_file(dataFolder() / "zarvindo.db"));
    EXPECT_TRUE(state_.configDatabase.IsOpen());

    EXPECT_EQ(state_.languageFileName, u"english.lang");
    EXPECT_EQ(state_.germanUi, 0);
    EXPECT_TRUE(state_.usDateOrder);
    EXPECT_TRUE(state_.trayNotification);
    EXPECT_TRUE(state_.showConnectionHelp);
    EXPECT_TRUE(state_.autoUpdate);
    EXPECT_EQ(state_.timerMinutes, 0);
    EXPECT_EQ(state_.configLockWaitSec, 30);
    EXPECT_FALSE(state_.anonymizeEmail);
    EXPECT_FALSE(state_.anonymizeSubject);
    EXPECT_TRUE(state_.autoRepairOdbc);
    EXPECT_FALSE(state_.force2010Odbc);
    EXPECT_FALSE(state_.version.known());
    EXPECT_FALSE(UiText(66).empty());  // the language file is loaded
    EXPECT_TRUE(boxes_.shown.empty());

    // A window start gets the fallback fonts.
    EXPECT_EQ(state_.dialogFont.face, u"MS Shell Dlg");
    EXPECT_EQ(state_.headingFont.face, u"MS Shell Dlg");
    EXPECT_EQ(state_.logListFont.face, u"Verdana");
    EXPECT_TRUE(state_.fieldFont.fixedPitch);
}

TEST_F(SettingsLoaderTest, DateOrderFollowsTheSettingAndTheLanguage) {
    struct Case {
        std::string langfile;
        std::string dateformat;  // empty = no DATEFORMAT line
        bool usDateOrder;
        int germanUi;
    } cases[] = {
        {"english.lang", "", true, 0},
        {"deutsch.lang", "", false, 1},
        {"  Deutsch.LANG ", "", false, 1},
        {"english.lang", "DATEFORMAT=DE", false, 0},
        {"deutsch.lang", "DATEFORMAT=DE", false, 1},
        {"deutsch.lang", "DATEFORMAT=de", true, 1},
        {"deutsch.lang", "DATEFORMAT=US", true, 1},
        {"english.lang", "DATEFORMAT=", true, 0},
        {"deutsch.lang", "DATEFORMAT=", false, 1},
        {"deutsch.lang", "DATEFORMAT= DETECT ", false, 1},
        {"deutsch.lang", "DATEFORMAT=detect", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.langfile + " / " + c.dateformat);
        WriteConfig("[CONFIG]\nLANGFILE=" + c.langfile + "\n" + c.dateformat + "\n");
        CAppState state;
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        EXPECT_EQ(state.usDateOrder, c.usDateOrder);
        EXPECT_EQ(state.germanUi, c.germanUi);
    }
}

TEST_F(SettingsLoaderTest, OnOffValuesCountOnlyOneAsOn) {
    struct Case {
        std::string value;  // "-" = no line
        bool tray;          // TRAYNOTIFICATION, default on
        bool anonymize;     // ANONYMIZEEMAIL, default off
    } cases[] = {
        {"-", true, false},   {"1", true, true},   {"0", false, false},  {"2", false, false},
        {"01", true, true},   {" 1 ", true, true}, {"1abc", true, true}, {"true", false, false},
        {"-1", false, false}, {"", true, false},  // an empty value reads as missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.value + "]");
        WriteConfig(c.value == "-" ? "[CONFIG]\n"
                                   : "[CONFIG]\nTRAYNOTIFICATION=" + c.value +
                                         "\nANONYMIZEEMAIL=" + c.value + "\n");
        CAppState state;
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        EXPECT_EQ(state.trayNotification, c.tray);
        EXPECT_EQ(state.anonymizeEmail, c.anonymize);
    }
}

TEST_F(SettingsLoaderTest, EverySettingIsRead) {
    WriteConfig(
        "[config]\n"
        "timer=15\n"
        "SHOWCONHELP=0\nAUTOUPDATE=0\nANONYMIZESUBJECT=1\nAUTOREPAIRODBC=0\n"
        "FORCE2010ODBC=1\nCONFIGLOCKWAIT=4\n");
    ASSERT_EQ(Load(), std::nullopt);
    EXPECT_EQ(state_.configLockWaitSec, 4);
    EXPECT_TRUE(txt::EndsWith(state_.configConnectString, u";Timeout=2000"));
    EXPECT_EQ(state_.timerMinutes, 15);
    EXPECT_FALSE(state_.showConnectionHelp);
    EXPECT_FALSE(state_.autoUpdate);
    EXPECT_TRUE(state_.anonymizeSubject);
    EXPECT_FALSE(state_.autoRepairOdbc);
    EXPECT_TRUE(state_.force2010Odbc);

    struct Case {
        std::string value;
        int minutes;
    } timers[] = {{"abc", 0}, {"", 0}, {"-5", -5}, {"90 minutes", 90}};
    for (const auto& c : timers) {
        SCOPED_TRACE(c.value);
        WriteConfig("[CONFIG]\nTIMER=" + c.value + "\n");
        CAppState state;
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        EXPECT_EQ(state.timerMinutes, c.minutes);
    }
}

TEST_F(SettingsLoaderTest, TargetWaits) {
    struct Case {
        std::string lines;
        int lockWait;
        int connectSeconds;
    } cases[] = {
        {"", 30, 30},
        {"TARGETLOCKWAIT=5\nTARGETCONNECTSECONDS=7\n", 5, 7},
        {"TARGETLOCKWAIT=0\nTARGETCONNECTSECONDS=-3\n", 30, 30},
        {"TARGETLOCKWAIT=x\nTARGETCONNECTSECONDS=\n", 30, 30},
        {"TARGETLOCKWAIT=99999999\nTARGETCONNECTSECONDS=2147483647\n", 86400, 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        WriteConfig("[CONFIG]\n" + c.lines);
        CAppState state;
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        EXPECT_EQ(state.targetLockWaitSec, c.lockWait);
        EXPECT_EQ(state.targetConnectSec, c.connectSeconds);
    }
}

TEST_F(SettingsLoaderTest, DataSettingWithAndWithoutTrailingSlash) {
    const std::string data = (dir_.path() / "data").string();
    fs::create_directories(data);
    const std::u16string computer = ComputerName();
    for (const std::string& value : {data, data + "/", "  " + data + "/  "}) {
        SCOPED_TRACE(value);
        WriteConfig("[CONFIG]\nDATA=" + value + "\n");
        CAppState state;
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        const std::u16string folder = txt::FromUtf8(data + "/");
        EXPECT_EQ(state.dataFolder, folder);
        EXPECT_EQ(state.logFolder, folder + u"logs/" + computer + u"/");
        EXPECT_EQ(state.attachmentFolder, folder + u"att/" + computer + u"/");
        EXPECT_TRUE(fs::is_directory(txt::ToUtf8(state.logFolder)));
    }

    // A data folder that does not exist gets no subfolders.
    WriteConfig("[CONFIG]\nDATA=" + data + "/missing\n");
    CAppState state;
    ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
    EXPECT_EQ(state.dataFolder, txt::FromUtf8(data + "/missing/"));
    EXPECT_FALSE(fs::exists(data + "/missing"));
}

TEST_F(SettingsLoaderTest, EnvironmentMovesTheSettingsAndDataFolders) {
    const fs::path cfg = dir_.path() / "instance2" / "cfg";
    const fs::path data = dir_.path() / "instance2" / "data";
    const fixtures::ScopedEnv c(kConfigDirVariable, cfg.string());
    const fixtures::ScopedEnv d(kDataDirVariable, data.string());
    ASSERT_EQ(Load(), std::nullopt);
    EXPECT_EQ(state_.settingsFile, txt::FromUtf8((cfg / "config.ini").string()));
    EXPECT_EQ(state_.dataFolder, Folder(data));
    EXPECT_TRUE(fs::is_directory(data / "logs"));
    EXPECT_FALSE(fs::exists(home() / ".config"));
    EXPECT_FALSE(fs::exists(home() / "Documents"));
}

TEST_F(SettingsLoaderTest, AProgramOfAnotherNameEndsTheStart) {
    host_.programPath = txt::FromUtf8((program() / "test_core").string());
    EXPECT_EQ(Load(), kExitBadProgramPath);
    EXPECT_FALSE(fs::exists(home() / ".config"));
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(SettingsLoaderTest, AMissingLanguageFileEndsTheStartWithAMessage) {
    WriteConfig("[CONFIG]\nLANGFILE=missing.lang\n");
    EXPECT_EQ(Load(), kExitNoLanguageFile);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text,
              u"Language file not found or damaged.\nPlease re-install the software.");
    EXPECT_EQ(boxes_.shown[0].caption, u"Critical Error");
    EXPECT_EQ(boxes_.shown[0].icon, MsgIcon::Error);

    // Unattended, the message goes to standard error instead of a box.
    state_.unattended = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load(), kExitNoLanguageFile);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Critical Error: Language file not found or damaged. Please re-install the "
              "software.\n");
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(SettingsLoaderTest, StartOffersANewerVersionOnlyToAWindowStartWithTheCheckOn) {
    const fixtures::TestPki pki = fixtures::CreateTestPki(dir_.path());
    fixtures::HttpsTestServer server(
        pki.server, {200, txt::ToUtf16LeBytes(u"<V>6</V><M>5</M><B>0</B><R>1</R><Y>2025</Y>")});
    const std::string endpoint =
        "[CONFIG]\nUPDATEURL=" + server.url() + "\nUPDATECAFILE=" + pki.caFile + "\n";
    struct Case {
        const char* name;
        std::string extra;
        bool unattended;
        bool asked;
    } cases[] = {
        {"window start", "", false, true},
        {"check off", "AUTOUPDATE=0\n", false, false},
        {"unattended", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(endpoint + c.extra);
        CAppState state;
        state.unattended = c.unattended;
        boxes_.shown.clear();
        boxes_.answer = MsgAnswer::Yes;
        opened_.clear();
        ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
        EXPECT_EQ(state.version.m, 5);  // read at every start
        EXPECT_EQ(boxes_.shown.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(opened_, c.asked ? std::vector<std::u16string>{UiText(62)}
                                   : std::vector<std::u16string>{});
        // An unattended start makes no fonts.
        EXPECT_EQ(state.dialogFont.face.empty(), c.unattended);
    }
}

TEST_F(SettingsLoaderTest, WithoutTheSqliteDriverTheStartEnds) {
    // The private driver list without the SQLite driver, restored afterwards. (The driver
    // manager reads ODBCSYSINI once per process, so the list itself is changed.)
    const fs::path ini = fixtures::UsePrivateOdbcIni() / "odbcinst.ini";
    struct Restore {
        fs::path file;
        std::string bytes;
        ~Restore() { fixtures::WriteFileBytes(file, bytes); }
    } restore{ini, fixtures::ReadFileBytes(ini)};
    fixtures::WriteFileBytes(ini, "[Other]\nDriver=/nonexistent/libother.so\n");
    ASSERT_TRUE(FindAccessDriver().empty());

    EXPECT_EQ(Load(), kExitNoDriver);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, UiText(66));
    EXPECT_EQ(boxes_.shown[0].caption, UiText(67));
    EXPECT_EQ(boxes_.shown[0].icon, MsgIcon::Error);
    EXPECT_FALSE(fs::exists(dataFolder() / "zarvindo.db"));
    const std::string log = fixtures::ReadFileBytes(
        txt::ToUtf8(state_.logFolder + txt::FormatLocal(txt::Now(), "%Y-%m-%d") + u".txt"));
    EXPECT_NE(log.find(txt::ToUtf16LeBytes(UiText(1455))), std::string::npos);
    // The start page's driver details then say so.
    EXPECT_EQ(AccessDriverInfo(true), u"");
    EXPECT_EQ(AccessDriverInfo(false), UiText(677));

    // Unattended: the same texts on standard error, no box.
    CAppState unattended;
    unattended.unattended = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSettings(unattended, host_), kExitNoDriver);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(txt::ToUtf8(UiText(67) + u": ")), std::string::npos) << err;
    EXPECT_EQ(boxes_.shown.size(), 1u);
}

TEST_F(SettingsLoaderTest, ADataFolderAConnectStringCannotCarryIsReported) {
    const fs::path data = dir_.path() / "a;b";
    fs::create_directories(data);
    WriteConfig("[CONFIG]\nDATA=" + data.string() + "\n");
    ASSERT_EQ(Load(), std::nullopt);
    EXPECT_EQ(state_.configConnectString, u"");
    EXPECT_FALSE(state_.configDatabase.IsOpen());
    EXPECT_FALSE(fs::exists(data / "zarvindo.db"));
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].caption, UiText(70));
}

TEST_F(SettingsLoaderTest, PassphraseSetting) {
    ASSERT_EQ(Load(), std::nullopt);
    EXPECT_EQ(state_.cryptPassphrase, kBuiltInPassphrase);
    WriteConfig("[CONFIG]\nCRYPTPASSPHRASE=another secret\n");
    CAppState state;
    ASSERT_EQ(LoadSettings(state, host_), std::nullopt);
    EXPECT_EQ(state.cryptPassphrase, u"another secret");
}

TEST(UiFonts, PreferredFacesWhenInstalled) {
    const UiFonts preferred = ChooseUiFonts([](std::u16string_view) { return true; });
    EXPECT_EQ(preferred.dialog.face, u"Segoe UI");
    EXPECT_EQ(preferred.dialog.pointSize, 10);
    EXPECT_EQ(preferred.heading.face, u"Segoe UI");
    EXPECT_EQ(preferred.heading.pointSize, 20);
    EXPECT_EQ(preferred.logList.face, u"Consolas");
    EXPECT_EQ(preferred.logList.pointSize, 9);
    EXPECT_TRUE(preferred.logList.fixedPitch);
    EXPECT_FALSE(preferred.dialog.fixedPitch);

    const UiFonts fallback = ChooseUiFonts([](std::u16string_view) { return false; });
    EXPECT_EQ(fallback.heading.face, u"MS Shell Dlg");
    EXPECT_EQ(fallback.heading.pointSize, 15);
    EXPECT_EQ(fallback.field.face, u"Verdana");
    EXPECT_EQ(fallback.field.pointSize, 9);
}

TEST(UiFonts, FontCheckAsksFontconfig) {
    EXPECT_FALSE(FontInstalled(u"No Such Font Family 7f3a"));
    EXPECT_FALSE(FontInstalled(u""));
}

}  // namespace
