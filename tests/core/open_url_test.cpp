#include "core/desktop/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/text/utf.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(OpenUrl, OnlyWebAddressesAreOpened) {
    struct Case {
        std::u16string url;
        bool openable;
    } cases[] = {
        {u"https://www.plovex.com/zarvindo/download/", true},
        {u"http://www.example.com/a?b=c#d", true},
        {u"HTTPS://WWW.PLOVEX.COM", true},
        {u"https://", false},
        {u"file:///etc/passwd", false},
        {u"mailto:someone@example.com", false},
        {u"javascript:alert(1)", false},
        {u"--help", false},
        {u"/usr/bin/xterm", false},
        {u"https://a b", false},
        {u"https://a\nb", false},
        {u" https://a", false},
        {u"https://a\u00A0b", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(txt::ToUtf8(c.url));
        EXPECT_EQ(IsOpenableUrl(c.url), c.openable);
    }
}

TEST(OpenUrl, AnAddressOrAPathGoesToXdgOpenAsOneArgument) {
    fixtures::TempDir dir("zv-openurl");
    // A stand-in xdg-open that records its arguments.
    const auto script = dir.path() / "xdg-open";
    const auto record = dir.path() / "args";
    fixtures::WriteFileBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" +
                                         record.string() + ".tmp' && mv '" + record.string() +
                                         ".tmp' '" + record.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const fixtures::ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");

    EXPECT_FALSE(OpenUrl(u"file:///etc/passwd"));
    ASSERT_TRUE(OpenUrl(u"https://www.example.com/a;b&c=$(id)"));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fixtures::ReadFileBytes(record), "1\nhttps://www.example.com/a;b&c=$(id)\n");

    // A local path: absolute only, so it can never pass for an option or an address.
    std::filesystem::remove(record);
    EXPECT_FALSE(OpenLocalPath(u"-x"));
    EXPECT_FALSE(OpenLocalPath(u"logs/today.txt"));
    EXPECT_FALSE(OpenLocalPath(u"https://www.example.com/"));
    EXPECT_FALSE(OpenLocalPath(u""));
    ASSERT_TRUE(OpenLocalPath(u"/data/logs/2026-01-02 $(id).txt"));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(fixtures::ReadFileBytes(record), "1\n/data/logs/2026-01-02 $(id).txt\n");

    const fixtures::ScopedEnv nothing("PATH", (dir.path() / "empty").string());
    EXPECT_FALSE(OpenUrl(u"https://www.example.com/"));
    EXPECT_FALSE(OpenLocalPath(u"/tmp"));
}

}  // namespace
