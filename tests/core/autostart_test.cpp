#include "core/desktop/autostart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/utf.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(Autostart, EntryIsWrittenReadBackAndRemoved) {
    fixtures::TempDir dir("zv-autostart");
    const fixtures::ScopedEnv config("XDG_CONFIG_HOME", (dir.path() / "cfg").string());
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
}

}  // namespace
