// The lock of one data folder: what lies there (the configuration database, the kept counts,
// the message copies) is used by one process at a time, whatever configuration folder
// named the data folder. A lock on a file beside the configuration database, tied to the
// open file and released by the kernel when the process ends. A run locks bytes 0 and 1 at
// once, a window byte 0 only, so that a start that meets the lock can tell which holds it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/own_mode.h"
#include "platform/unique_fd.h"

inline constexpr std::string_view kDataFolderLockFile = "zarvindo.lock";

class DataFolderLock {
  public:
    enum class Holder { Run, Window };
    enum class Outcome {
        Taken,
        HeldByRun,
        HeldByWindow,
        // The data folder cannot be opened, entered or written in: nothing in it can be
        // used.
        Unreachable,
        // The lock file cannot be made, opened or locked, or is not a private file of this
        // user.
        Unusable,
    };
    // Why the lock cannot be had (Unreachable, Unusable).
    enum class Problem {
        None,
        FolderCannotBeOpened,
        FolderNotWritable,  // it opens, but this user may not write in it (read-only)
        NotPrivate,         // another user's file, a link, not a regular file
        CannotBeOpened,
        CannotBeLocked,
    };
    struct Result;

    // Takes the lock of `dataFolder` (ends with "/") for a run or a window, without waiting.
    // A lock file of this user whose mode is wider than 0600 is narrowed; where the file
    // system keeps no modes it is used as it is.
    static Result Take(const std::u16string& dataFolder, Holder holder);

    // Whether this is the lock of `dataFolder` (also when named another way).
    bool Guards(const std::u16string& dataFolder) const;

  private:
    explicit DataFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

struct DataFolderLock::Result {
    Outcome outcome = Outcome::Unusable;
    std::optional<DataFolderLock> lock;  // when taken
    Problem problem = Problem::None;
    std::string path;  // what the problem is about: the folder or the lock file
    int error = 0;     // errno of the problem, where there is one
    // What became of the lock file's mode (when taken): narrowed, or left wide by a file
    // system that keeps no modes.
    fdio::OwnMode mode = fdio::OwnMode::Kept;
};
