// Temporary folders: where and how they are made, who removes them, and the sweep of the
// folders that killed test programs left behind.
#include "tests/fixtures/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

int ExitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes a folder in a child process that ends without removing it (as a killed test
// program does); the folder's path. With `keep` the child marks it to be kept first.
fs::path FolderOfAnEndedProcess(bool keep) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        fixtures::TempDir dir("zvsweep");
        if (keep) {
            dir.Keep();
        }
        const std::string path = dir.path().string();
        const bool written =
            write(fds[1], path.data(), path.size()) == static_cast<ssize_t>(path.size());
        _exit(written ? 0 : 1);  // without the destructor, as a killed program
    }
    close(fds[1]);
    std::string path;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        path.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    return path;
}

TEST(TempDir, OpenToOtherAccountsAndRemovedOnlyByItsMaker) {
    auto dir = std::make_unique<fixtures::TempDir>("zvharness");
    const fs::path path = dir->path();
    EXPECT_EQ(path.parent_path(), "/tmp");
    EXPECT_EQ(path.filename().string().rfind("zvharness.", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(dir->File("a.db"), path.string() + "/a.db");
    fixtures::WriteFileBytes(dir->File("a.db"), "x");

    // A forked child that destroys its copy of the object leaves the folder alone.
    const pid_t pid = fork();
    if (pid == 0) {
        dir.reset();
        _exit(fs::exists(path) ? 0 : 1);
    }
    ASSERT_EQ(ExitCodeOf(pid), 0);
    EXPECT_TRUE(fs::exists(path / "a.db"));

    dir.reset();
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, TheSweepRemovesOnlyFoldersOfEndedProcesses) {
    // First, so that this process and the children below have had their sweep.
    const fixtures::TempDir live("zvsweep");
    const fs::path ended = FolderOfAnEndedProcess(false);
    const fs::path kept = FolderOfAnEndedProcess(true);
    ASSERT_TRUE(fs::is_directory(ended)) << ended;
    ASSERT_TRUE(fs::is_directory(kept)) << kept;
    // A folder without a maker in its name is none of the sweep's business.
    std::string pattern = "/tmp/zvsweep.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path foreign = pattern;

    fixtures::RemoveFoldersOfEndedMakers();
    EXPECT_FALSE(fs::exists(ended));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(live.path()));
    EXPECT_TRUE(fs::exists(foreign));
    fs::remove_all(kept);
    fs::remove_all(foreign);
}

}  // namespace
