#include "core/desktop/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/desktop/show_ui_request.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_dir.h"

namespace {

TEST(InstanceLock, RuntimeFolderIsPrivate) {
    fixtures::TempDir dir;
    const fixtures::ScopedEnv env("XDG_RUNTIME_DIR", dir.path().string());
    std::string note;
    const auto folder = RuntimeFolder(&note);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, dir.path() / "zarvindo");
    EXPECT_EQ(note, "");
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR (cron) the folder lies in the shared temporary folder, where
// another user may have made it first: then a private folder in the home is used.
TEST(InstanceLock, FolderThatIsNotOursIsReplacedByOneInTheHome) {
    fixtures::TempDir dir;
    const fixtures::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const fixtures::ScopedEnv tmp("TMPDIR", (dir.path() / "tmp").string());
    const fixtures::ScopedEnv state("XDG_STATE_HOME", (dir.path() / "state").string());
    std::filesystem::create_directories(dir.path() / "tmp");
    const auto shared = dir.path() / "tmp" / ("zarvindo-" + std::to_string(::geteuid()));
    const auto home = dir.path() / "state" / "zarvindo";

    std::string note;
    ASSERT_EQ(RuntimeFolder(&note), shared);
    EXPECT_EQ(note, "");

    struct Case {
        const char* name;
        std::function<bool()> spoil;  // false: cannot be shown here
    };
    const std::vector<Case> cases = {
        {"another owner",
         [&] { return ::geteuid() == 0 && ::chown(shared.c_str(), 65534, 65534) == 0; }},
        {"open to others", [&] { return ::chmod(shared.c_str(), 0777) == 0; }},
        {"a link to a private folder",
         [&] {
             std::filesystem::remove(shared);
             std::filesystem::create_directory(dir.path() / "real");
             ::chmod((dir.path() / "real").c_str(), 0700);
             std::filesystem::create_directory_symlink(dir.path() / "real", shared);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(shared);
        std::filesystem::remove_all(dir.path() / "real");
        ASSERT_TRUE(RuntimeFolder());
        if (!c.spoil()) {
            continue;
        }
        note.clear();
        const auto folder = RuntimeFolder(&note);
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, home);
        EXPECT_NE(note.find(shared.string()), std::string::npos) << note;
        EXPECT_NE(note.find(home.string()), std::string::npos) << note;
        struct stat st {};
        ASSERT_EQ(::lstat(folder->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// No runtime folder, a shared one that is not ours and a home that cannot be written (as
// under runuser or some service managers): a folder of this computer in the data folder.
TEST(InstanceLock, WithoutAHomeTheDataFolderHoldsTheLocks) {
    fixtures::TempDir dir;
    const fixtures::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const fixtures::ScopedEnv tmp("TMPDIR", (dir.path() / "tmp").string());
    // A file where the home's folders would be: nothing can be made below it, even by root.
    fixtures::WriteFileBytes(dir.path() / "home", "");
    const fixtures::ScopedEnv state("XDG_STATE_HOME", (dir.path() / "home" / "state").string());
    const auto shared = dir.path() / "tmp" / ("zarvindo-" + std::to_string(::geteuid()));
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 0777);
    const auto data = dir.path() / "data";
    std::filesystem::create_directory(data);

    std::string note;
    EXPECT_FALSE(RuntimeFolder(&note)) << "no data folder given";
    EXPECT_NE(note.find("No private folder for the instance locks can be had: " + shared.string() +
                        " is not a private folder of this user; " +
                        (dir.path() / "home" / "state" / "zarvindo").string() +
                        " cannot be made (Not a directory)."),
              std::string::npos)
        << note;

    note.clear();
    const auto folder = RuntimeFolder(&note, data);
    ASSERT_TRUE(folder) << note;
    EXPECT_EQ(folder->parent_path(), data / "locks");
    EXPECT_FALSE(folder->filename().empty());
    EXPECT_EQ(note.find("The instance locks are kept in " + folder->string() + ": "), 0u) << note;
    for (const auto& level : {data / "locks", *folder}) {
        struct stat st {};
        ASSERT_EQ(::lstat(level.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
    EXPECT_TRUE(InstanceLock::TryAcquire(*folder, kApplicationLock));

    // A locks folder that others may write is not used either; the note says why.
    ::chmod((data / "locks").c_str(), 0777);
    note.clear();
    EXPECT_FALSE(RuntimeFolder(&note, data));
    EXPECT_NE(note.find((data / "locks").string() + " is not a private folder of this user."),
              std::string::npos)
        << note;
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
