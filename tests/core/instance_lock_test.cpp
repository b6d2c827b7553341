#include "core/desktop/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/desktop/show_ui_request.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(InstanceLock, RuntimeFolderIsPrivate) {
    fixtures::TempDir dir;
    const fixtures::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().string());
    const auto folder = RuntimeFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir.path() / "zarvindo");
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder open to others is not used.
    ::chmod(folder->c_str(), 0777);
    EXPECT_FALSE(RuntimeFolder());
    ::chmod(folder->c_str(), 0700);

    // Nor is a link, even to a private folder.
    std::filesystem::remove(*folder);
    std::filesystem::create_directory(dir.path() / "real");
    ::chmod((dir.path() / "real").c_str(), 0700);
    std::filesystem::create_directory_symlink(dir.path() / "real", *folder);
    EXPECT_FALSE(RuntimeFolder());
}

TEST(InstanceLock, OneHolderAtATime) {
    fixtures::TempDir dir;
    auto first = InstanceLock::TryAcquire(dir.path(), kApplicationLock);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::TryAcquire(dir.path(), kApplicationLock));
    // The other lock is independent.
    EXPECT_TRUE(InstanceLock::TryAcquire(dir.path(), kCommandLineLock));

    InstanceLock moved = std::move(*first);
    first.reset();
    EXPECT_FALSE(InstanceLock::TryAcquire(dir.path(), kApplicationLock));
    { InstanceLock gone = std::move(moved); }
    EXPECT_TRUE(InstanceLock::TryAcquire(dir.path(), kApplicationLock));
}

TEST(ShowUiRequest, ReachesTheListener) {
    fixtures::TempDir dir;
    EXPECT_FALSE(SendShowUiRequest(dir.path()));
    {
        auto listener = ShowUiListener::Open(dir.path());
        ASSERT_TRUE(listener);
        EXPECT_EQ(listener->TakeRequests(), 0);
        EXPECT_TRUE(SendShowUiRequest(dir.path()));
        EXPECT_TRUE(SendShowUiRequest(dir.path()));
        EXPECT_EQ(listener->TakeRequests(), 2);
    }
    // The socket goes with the listener; a stale file does not stop a new one.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kShowUiSocket));
    EXPECT_FALSE(SendShowUiRequest(dir.path()));
    fixtures::WriteFileBytes(dir.path() / kShowUiSocket, "stale");
    auto again = ShowUiListener::Open(dir.path());
    ASSERT_TRUE(again);
    EXPECT_TRUE(SendShowUiRequest(dir.path()));
    EXPECT_EQ(again->TakeRequests(), 1);
}

}  // namespace
