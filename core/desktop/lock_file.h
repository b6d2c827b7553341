// Opening a lock file that no other user can have made or can hold: the file a lock is
// taken on must be this user's own, or another user could hold the lock for ever.
#pragma once

#include <string>

#include "platform/own_mode.h"
#include "platform/unique_fd.h"

struct PrivateLockFile {
    enum class Problem {
        None,
        NotPrivate,  // another user's file, a link, or not a regular file
        CannotBeOpened,
    };
    UniqueFd fd;  // when it can be had
    Problem problem = Problem::None;
    int error = 0;                             // errno, when it cannot be opened
    fdio::OwnMode mode = fdio::OwnMode::Kept;  // Wide: used although open to others
    // The end of a sentence that says why it cannot be had, e.g. "is not a private file of
    // this user", in the language of the UI texts; empty when it can.
    std::string Why() const;
};

// Opens `name` in the folder open as `folder` for reading and writing, made with mode 0600
// when missing. Nothing is followed and nothing blocks (a FIFO, a link). The file must be a
// regular file of this user; a wider mode is narrowed to 0600, and where the file system
// keeps no modes the file is used as it is.
PrivateLockFile OpenPrivateLockFile(int folder, const std::string& name);
