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
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

int ExitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child process that makes a folder, and ends without removing it (as a killed test
// program does) when told to. With `keep` it marks the folder to be kept first.
class FolderMaker {
  public:
    explicit FolderMaker(bool keep) {
        int toParent[2];
        int toChild[2];
        if (pipe(toParent) != 0 || pipe(toChild) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = fork();
        if (pid_ == 0) {
            fixtures::TempDir dir("zvsweep");
            if (keep) {
                dir.Keep();
            }
            const std::string path = dir.path().string() + "\n";
            char go = 0;
            const bool ok =
                write(toParent[1], path.data(), path.size()) == static_cast<ssize_t>(path.size()) &&
                read(toChild[0], &go, 1) == 1;
            _exit(ok ? 0 : 1);  // without the destructor
        }
        close(toParent[1]);
        close(toChild[0]);
        toChild_ = toChild[1];
        char c = 0;
        std::string path;
        while (read(toParent[0], &c, 1) == 1 && c != '\n') {
            path += c;
        }
        close(toParent[0]);
        path_ = path;
    }
    ~FolderMaker() { End(); }
    FolderMaker(const FolderMaker&) = delete;
    FolderMaker& operator=(const FolderMaker&) = delete;

    const fs::path& path() const { return path_; }
    void End() {
        if (toChild_ >= 0) {
            EXPECT_EQ(write(toChild_, "x", 1), 1);
            close(toChild_);
            toChild_ = -1;
            EXPECT_EQ(ExitCodeOf(pid_), 0);
        }
    }

  private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    fs::path path_;
};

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
    const fixtures::TempDir mine("zvsweep");
    FolderMaker ended(false);
    FolderMaker kept(true);
    ASSERT_TRUE(fs::is_directory(ended.path())) << ended.path();
    ASSERT_TRUE(fs::is_directory(kept.path())) << kept.path();
    // A folder without a maker in its name is none of the sweep's business.
    std::string pattern = "/tmp/zvsweep.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path foreign = pattern;
    struct Cleanup {
        std::vector<fs::path> folders;
        ~Cleanup() {
            for (const auto& f : folders) {
                fs::remove_all(f);
            }
        }
    } cleanup{{kept.path(), foreign}};

    fixtures::RemoveFoldersOfEndedMakers();
    EXPECT_TRUE(fs::exists(ended.path())) << "its maker still runs";

    ended.End();
    kept.End();
    fixtures::RemoveFoldersOfEndedMakers();
    // (Test programs running at the same time sweep too: any of them may have removed it.)
    EXPECT_FALSE(fs::exists(ended.path()));
    EXPECT_TRUE(fs::exists(kept.path()));
    EXPECT_TRUE(fs::exists(mine.path()));
    EXPECT_TRUE(fs::exists(foreign));
}

}  // namespace
