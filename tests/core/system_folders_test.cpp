/*
 * Tests the folder and host-name helpers in a controlled environment. HOME and XDG_CONFIG_HOME are
 * set through ScopedEnv, and a temporary home holds a user-dirs.dirs file that is rewritten for
 * each case. XdgDocumentsFolder is checked on how it reads that file, and XdgConfigHome on the
 * rule that only an absolute XDG_CONFIG_HOME is used. ComputerName is compared with gethostname,
 * and ProgramFolderOf with a table of executable paths. Folders are returned with a trailing
 * slash.
 */
#include "core/settings/system_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings/settings_loader.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(SystemFolders, DocumentsFolderFollowsUserDirs) {
    fixtures::TempDir dir("zv-folders");
    const std::string home = dir.path().string();
    const fixtures::ScopedEnv homeEnv("HOME", home);
    // Unsetting XDG_CONFIG_HOME makes the lookup fall back to HOME/.config, which is where the
    // test writes the file.
    const fixtures::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    std::filesystem::create_directories(dir.path() / ".config");
    const auto dirs = dir.path() / ".config" / "user-dirs.dirs";
    // The rows show $HOME expansion, blanks around '=', escaped quotes and the last assignment
    // winning. HOME/Documents is the fallback for a missing file, a relative path, a commented
    // line or an unclosed quote.
    struct Case {
        const char* content;  // null = no user-dirs.dirs
        std::string folder;
    } cases[] = {
        {nullptr, home + "/Documents/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente/"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR = \"/srv/docs/\"\n",
         "/srv/docs/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home + "/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home + "/My \"Docs\"/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", home + "/B/"},
        {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home + "/Documents/"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", home + "/Documents/"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Unclosed\n", home + "/Documents/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "(none)");
        // The file is removed first, so a row without content does not see the previous row's
        // file.
        std::filesystem::remove(dirs);
        if (c.content != nullptr) {
            fixtures::WriteFileBytes(dirs, c.content);
        }
        EXPECT_EQ(txt::ToUtf8(XdgDocumentsFolder()), c.folder);
    }
}

TEST(SystemFolders, ConfigHomeTakesOnlyAnAbsoluteXdgConfigHome) {
    const fixtures::ScopedEnv home("HOME", "/home/tester");
    {
        const fixtures::ScopedEnv config("XDG_CONFIG_HOME", "/etc/tester-config");
        EXPECT_EQ(XdgConfigHome(), u"/etc/tester-config/");
    }
    {
        const fixtures::ScopedEnv config("XDG_CONFIG_HOME", "relative");
        // A relative value is ignored, and HOME/.config is used instead.
        EXPECT_EQ(XdgConfigHome(), u"/home/tester/.config/");
    }
    const fixtures::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(XdgConfigHome(), u"/home/tester/.config/");
}

TEST(SystemFolders, ComputerNameIsTheFirstLabelUpperCased) {
    char buf[256] = {};
    // One byte is held back so the zero-filled buffer stays null-terminated even if the name fills
    // it.
    ASSERT_EQ(::gethostname(buf, sizeof buf - 1), 0);
    // Builds the expected name from the host name: keep the part before the first dot, upper-case
    // it and replace slashes with underscores. LOCALHOST is used if nothing is left.
    std::u16string expected =
        txt::ToUpper(txt::FromUtf8(std::string(buf).substr(0, std::string(buf).find('.'))));
    txt::Replace(expected, u"/", u"_");
    const std::u16string name = ComputerName();
    EXPECT_EQ(name, expected.empty() ? u"LOCALHOST" : expected);
    EXPECT_EQ(name.find_first_of(u"./"), std::u16string::npos);
}

TEST(SystemFolders, ProgramFolderNeedsAProgramNamedZarvindo) {
    // A folder is given only when the last path part equals the expected name in any case. A
    // trailing ' (deleted)' is accepted and a root-level program gives '/'. A bare name with no
    // slash gives no folder.
    struct Case {
        std::u16string path;
        std::optional<std::u16string> folder;
    } cases[] = {
        {u"/opt/zv/zarvindo", u"/opt/zv/"},
        {u"/opt/zv/Zarvindo", u"/opt/zv/"},
        {u"/home/o'brien/bin/zarvindo", u"/home/o'brien/bin/"},
        {u"/usr/bin/zarvindo (deleted)", u"/usr/bin/"},
        {u"/zarvindo", u"/"},
        {u"/opt/zarvindo/bin/test_core", std::nullopt},
        {u"/opt/zarvindo.d/zarvindo-cli", std::nullopt},
        {u"zarvindo", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.path));
        EXPECT_EQ(ProgramFolderOf(c.path), c.folder);
    }
}

}  // namespace
