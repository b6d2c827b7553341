#include "core/desktop/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/settings/settings_loader.h"
#include "platform/text/utf.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(Autostart, EntryIsWrittenReadBackAndRemoved) {
    fixtures::TempDir dir("zv-autostart");
    const fixtures::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
    const fixtures::ScopedEnv noConfig(kConfigDirVariable, std::nullopt);
    const fixtures::ScopedEnv noData(kDataDirVariable, std::nullopt);
    CAppState state;
    state.programFolder = u"/opt/my apps/zarvindo/";
    const std::filesystem::path entry = dir.path() / "cfg" / "autostart" / "zarvindo.desktop";
    EXPECT_EQ(AutostartFile(), txt::FromUtf8(entry.string()));

    EXPECT_FALSE(IsAutostart());
    SetAutostart(state, true);
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(IsAutostart());
    const std::string text = fixtures::ReadFileBytes(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/my apps/zarvindo/zarvindo\" /auto\n"), std::string::npos);

    // Writing it again keeps one entry, and keeps what the desktop added.
    fixtures::WriteFileBytes(entry, text + "X-GNOME-Autostart-Delay=5\n");
    SetAutostart(state, true);
    const std::string again = fixtures::ReadFileBytes(entry);
    EXPECT_EQ(again.find("Exec="), again.rfind("Exec="));
    EXPECT_NE(again.find("X-GNOME-Autostart-Delay=5"), std::string::npos);

    SetAutostart(state, false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(IsAutostart());
    SetAutostart(state, false);  // removing a missing entry is harmless
    EXPECT_FALSE(IsAutostart());
}

TEST(Autostart, AnEntryHiddenByTheDesktopIsOff) {
    fixtures::TempDir dir("zv-autostart");
    const fixtures::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    const fixtures::ScopedEnv noConfig(kConfigDirVariable, std::nullopt);
    const fixtures::ScopedEnv noData(kDataDirVariable, std::nullopt);
    std::filesystem::create_directories(dir.path() / "autostart");
    fixtures::WriteFileBytes(dir.path() / "autostart" / "zarvindo.desktop",
                             "[Desktop Entry]\nExec=\"/x/zarvindo\" /auto\nHidden=true\n");
    EXPECT_FALSE(IsAutostart());
}

TEST(Autostart, ExecQuotesThePathByTheDesktopEntryRules) {
    struct Case {
        std::u16string path;
        std::u16string exec;
    } cases[] = {
        {u"/usr/bin/zarvindo", uR"("/usr/bin/zarvindo" /auto)"},
        {u"/a b/zarvindo", uR"("/a b/zarvindo" /auto)"},
        {u"/a\"b/zarvindo", uR"("/a\\"b/zarvindo" /auto)"},
        {u"/$HOME/`x`/zarvindo", uR"("/\\$HOME/\\`x\\`/zarvindo" /auto)"},
        {u"/a\\b/zarvindo", uR"("/a\\\\b/zarvindo" /auto)"},
        {u"/100%/zarvindo", uR"("/100%%/zarvindo" /auto)"},
        {u"/a\nb/zarvindo", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.path));
        EXPECT_EQ(AutostartExec(c.path), c.exec);
    }
    // The folders of the configuration go to env, quoted the same way.
    EXPECT_EQ(AutostartExec(u"/usr/bin/zarvindo", {u"/c 1", u""}),
              uR"(env "ZARVINDO_CONFIG_DIR=/c 1" "/usr/bin/zarvindo" /auto)");
    EXPECT_EQ(AutostartExec(u"/usr/bin/zarvindo", {u"", u"/d$x"}),
              uR"(env "ZARVINDO_DATA_DIR=/d\\$x" "/usr/bin/zarvindo" /auto)");
    EXPECT_EQ(AutostartExec(u"/usr/bin/zarvindo", {u"/c", u"/d\n"}), u"");
}

// What a program started by a desktop from the entry saw.
struct Started {
    std::string config, data, arguments;
};

// Starts the entry as a desktop does (GLib's desktop entry launcher) with neither
// variable set in its own environment, and reads what the started program wrote.
std::optional<Started> StartAsTheDesktopDoes(const std::filesystem::path& entry,
                                             const std::filesystem::path& report) {
    const fixtures::ScopedEnv noConfig(kConfigDirVariable, std::nullopt);
    const fixtures::ScopedEnv noData(kDataDirVariable, std::nullopt);
    const std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> info(
        g_desktop_app_info_new_from_filename(entry.c_str()), g_object_unref);
    if (!info) {
        ADD_FAILURE() << "the desktop cannot read " << entry;
        return std::nullopt;
    }
    GError* error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return std::nullopt;
    }
    // The program writes its report at once; give up after a generous while.
    for (int i = 0; i < 400 && !std::filesystem::exists(report.string() + ".done"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string text = fixtures::ReadFileBytes(report);
    Started s;
    std::size_t at = 0;
    for (std::string* field : {&s.config, &s.data, &s.arguments}) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "report: " << text;
            return std::nullopt;
        }
        *field = text.substr(at, end - at);
        at = end + 1;
    }
    return s;
}

// A configuration started with ZARVINDO_CONFIG_DIR and ZARVINDO_DATA_DIR writes an entry of
// its own that starts the program with the same two folders, whatever signs the paths
// hold; the default configuration and a second one keep their entries, and each reads
// and removes only its own.
TEST(Autostart, TheEntryStartsTheConfigurationThatWroteIt) {
    fixtures::TempDir dir("zv-autostart");
    const fixtures::ScopedEnv xdg("XDG_CONFIG_HOME", (dir.path() / "xdg").string());
    // No "%" in it: GLib looks for the program before it reads "%%" as "%".
    const std::filesystem::path program = dir.path() / "my \"apps\" `x` $HOME \\ 'q'";
    std::filesystem::create_directories(program);
    const std::filesystem::path report = dir.path() / "report";
    // Stands in for the program: writes the two variables and its arguments.
    fixtures::WriteFileBytes(program / "zarvindo",
                             "#!/bin/sh\n"
                             "{ printf '%s\\n' \"${ZARVINDO_CONFIG_DIR-unset}\" "
                             "\"${ZARVINDO_DATA_DIR-unset}\" \"$*\"; } > '" +
                                 report.string() + "'\n: > '" + report.string() + ".done'\n");
    ::chmod((program / "zarvindo").c_str(), 0700);
    CAppState state;
    state.programFolder = txt::FromUtf8(program.string() + "/");

    const std::string config = (dir.path() / "config $A \"b\" %u").string();
    const std::string data = (dir.path() / "data\\x").string();
    std::filesystem::path entry;
    {
        const fixtures::ScopedEnv c(kConfigDirVariable, config);
        const fixtures::ScopedEnv d(kDataDirVariable, data);
        EXPECT_FALSE(IsAutostart());
        SetAutostart(state, true);
        EXPECT_TRUE(IsAutostart());
        entry = txt::ToUtf8(AutostartFile());
    }
    EXPECT_NE(entry.filename(), "zarvindo.desktop");
    ASSERT_TRUE(std::filesystem::exists(entry));
    EXPECT_FALSE(IsAutostart());  // the default configuration has no entry yet

    const auto started = StartAsTheDesktopDoes(entry, report);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->config, config);
    EXPECT_EQ(started->data, data);
    EXPECT_EQ(started->arguments, "/auto");

    // A folder given relative to the working folder is written as the absolute one.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> back(
        &before, [](const std::filesystem::path* p) { std::filesystem::current_path(*p); });
    {
        const fixtures::ScopedEnv c(kConfigDirVariable, std::string("second"));
        const fixtures::ScopedEnv d(kDataDirVariable, std::nullopt);
        SetAutostart(state, true);
        EXPECT_TRUE(IsAutostart());
        const std::filesystem::path second = txt::ToUtf8(AutostartFile());
        EXPECT_NE(second, entry);
        std::filesystem::remove(report.string() + ".done");
        const auto secondStarted = StartAsTheDesktopDoes(second, report);
        ASSERT_TRUE(secondStarted);
        EXPECT_EQ(secondStarted->config, (dir.path() / "second").string());
        EXPECT_EQ(secondStarted->data, "unset");

        // Off in the second configuration removes its entry only.
        SetAutostart(state, false);
        EXPECT_FALSE(IsAutostart());
        EXPECT_FALSE(std::filesystem::exists(second));
    }
    EXPECT_TRUE(std::filesystem::exists(entry));

    // The default configuration writes the plain entry beside it.
    SetAutostart(state, true);
    EXPECT_TRUE(IsAutostart());
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "xdg" / "autostart" / "zarvindo.desktop"));
    std::filesystem::remove(report.string() + ".done");
    const auto plain =
        StartAsTheDesktopDoes(dir.path() / "xdg" / "autostart" / "zarvindo.desktop", report);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->config, "unset");
    EXPECT_EQ(plain->data, "unset");
    {
        const fixtures::ScopedEnv c(kConfigDirVariable, config);
        const fixtures::ScopedEnv d(kDataDirVariable, data);
        EXPECT_TRUE(IsAutostart());
        SetAutostart(state, false);
        EXPECT_FALSE(IsAutostart());
    }
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(IsAutostart());
}

}  // namespace
