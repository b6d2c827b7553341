#include "core/desktop/data_folder_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Outcome = DataFolderLock::Outcome;
using Holder = DataFolderLock::Holder;

std::u16string Folder(const fs::path& path) {
    return txt::FromUtf8(path.string() + "/");
}

fs::path MakeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

// One holder at a time, whichever configuration named the folder (here: a link to it);
// a start that meets the lock learns whether a run or a window holds it. The lock goes
// with its holder.
TEST(DataFolderLock, OneHolderAndItsKind) {
    fixtures::TempDir dir;
    const fs::path data = MakeFolder(dir.path() / "data");
    fs::create_directory_symlink(data, dir.path() / "data-link");
    const std::u16string names[] = {Folder(data), Folder(dir.path() / "data-link")};

    for (const Holder first : {Holder::Run, Holder::Window}) {
        SCOPED_TRACE(first == Holder::Run ? "run first" : "window first");
        auto held = DataFolderLock::Take(names[0], first);
        ASSERT_EQ(held.outcome, Outcome::Taken) << held.problem;
        ASSERT_TRUE(held.lock);
        const Outcome expected = first == Holder::Run ? Outcome::HeldByRun : Outcome::HeldByWindow;
        for (const Holder second : {Holder::Run, Holder::Window}) {
            const auto r = DataFolderLock::Take(names[1], second);
            EXPECT_EQ(r.outcome, expected);
            EXPECT_FALSE(r.lock);
        }
        EXPECT_TRUE(held.lock->Guards(names[0]));
        EXPECT_TRUE(held.lock->Guards(names[1]));
        EXPECT_FALSE(held.lock->Guards(Folder(dir.path())));
        held.lock.reset();
        EXPECT_EQ(DataFolderLock::Take(names[1], Holder::Run).outcome, Outcome::Taken);
    }
    struct stat st {};
    ASSERT_EQ(::lstat((data / kDataFolderLockFile).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What stands at the lock file's place and is not a private file of this user is never
// used, and nothing is written through it; a data folder that cannot be reached is said as
// such.
TEST(DataFolderLock, ALockFileThatIsNotPrivateIsRefused) {
    fixtures::TempDir dir;
    const fs::path data = MakeFolder(dir.path() / "data");
    const fs::path lock = data / kDataFolderLockFile;
    const fs::path elsewhere = dir.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<bool()> spoil;  // false: cannot be shown here
    };
    const std::vector<Case> cases = {
        {"a link to a file of this user",
         [&] {
             fixtures::WriteFileBytes(elsewhere, "kept");
             fs::create_symlink(elsewhere, lock);
             return true;
         }},
        {"a link to nothing",
         [&] {
             fs::create_symlink(elsewhere, lock);
             return true;
         }},
        {"a FIFO", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }},
        {"a folder", [&] { return fs::create_directory(lock); }},
        {"open to others",
         [&] {
             fixtures::WriteFileBytes(lock, "");
             return ::chmod(lock.c_str(), 0644) == 0;
         }},
        {"another owner",
         [&] {
             fixtures::WriteFileBytes(lock, "");
             return ::geteuid() == 0 && ::chown(lock.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lock);
        fs::remove_all(elsewhere);
        if (!c.spoil()) {
            continue;
        }
        for (const Holder holder : {Holder::Run, Holder::Window}) {
            const auto r = DataFolderLock::Take(Folder(data), holder);
            EXPECT_EQ(r.outcome, Outcome::Unusable);
            EXPECT_FALSE(r.lock);
            EXPECT_EQ(r.problem, "No private lock of the data folder can be had: " + lock.string() +
                                     " is not a private file of this user.");
        }
        EXPECT_TRUE(!fs::exists(elsewhere) || fixtures::ReadFileBytes(elsewhere) == "kept");
    }

    const auto r = DataFolderLock::Take(Folder(dir.path() / "missing"), Holder::Window);
    EXPECT_EQ(r.outcome, Outcome::Unreachable);
    EXPECT_EQ(r.problem, "No private lock of the data folder can be had: " +
                             (dir.path() / "missing").string() +
                             "/ cannot be opened (No such file or directory).");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    fixtures::WriteFileBytes(dir.path() / "plain", "");
    EXPECT_EQ(DataFolderLock::Take(Folder(dir.path() / "plain" / "data"), Holder::Run).outcome,
              Outcome::Unreachable);
}

}  // namespace
