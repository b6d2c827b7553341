// Small files that several programs change under an advisory lock: opening one locked, and
// replacing its contents whole.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace fdio {

// The folder part of a path, with its slash; "." when it has none.
inline std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// A file opened and locked, or why not.
struct LockedFile {
    UniqueFd fd;
    int error = 0;         // errno of a failed open or lock
    bool notFile = false;  // something else than a file stands at the path
    bool busy = false;     // another program kept it locked beyond the wait
};

// Opens the file with `flags` (O_CREAT makes it 0600) and takes its exclusive lock, waiting
// at most `wait` for another holder, and makes sure the lock is held on the file the path
// names now: one that another program replaced or removed meanwhile is opened again. Never
// follows a symbolic link, never waits for a reader or writer of a pipe.
inline LockedFile OpenLocked(const std::string& path, int flags,
                             std::chrono::milliseconds wait = std::chrono::seconds(5)) {
    constexpr auto kRetry = std::chrono::milliseconds(10);
    LockedFile result;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            result.error = errno;
            result.notFile = errno == EISDIR;
            return result;
        }
        struct stat opened {};
        if (::fstat(fd.get(), &opened) != 0) {
            result.error = errno;
            return result;
        }
        if (!S_ISREG(opened.st_mode)) {
            result.notFile = true;
            return result;
        }
        int rc = 0;
        do {
            rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0 && errno != EWOULDBLOCK) {
            result.error = errno;
            return result;
        }
        if (rc == 0) {
            struct stat named {};
            if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                named.st_ino == opened.st_ino) {
                result.fd = std::move(fd);
                return result;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            result.busy = true;
            return result;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

// Replaces the contents of `file` by `bytes` through "<file>.new" (private, synced, then
// renamed over it); empty `bytes` remove the file. The caller holds the lock that keeps
// other writers of the file away, so a regular file left at "<file>.new" is a leftover of
// an interrupted replace and is removed; anything else there (a pipe, a folder, a link) is
// left alone and fails the replace with EEXIST, without ever being opened. False with errno
// set on failure; the file is then unchanged.
inline bool ReplaceFile(const std::string& file, std::string_view bytes) {
    if (bytes.empty()) {
        if (::unlink(file.c_str()) != 0) {
            return false;
        }
        SyncFolder(FolderOf(file));
        return true;
    }
    const std::string temp = file + ".new";
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::open(temp.c_str(), kFlags, 0600));
    if (!fd.valid() && errno == EEXIST) {
        struct stat left {};
        if (::lstat(temp.c_str(), &left) != 0 || !S_ISREG(left.st_mode)) {
            errno = EEXIST;
            return false;
        }
        ::unlink(temp.c_str());
        fd = UniqueFd(::open(temp.c_str(), kFlags, 0600));
    }
    if (!fd.valid()) {
        return false;
    }
    bool ok = WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    ok = ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    SyncFolder(FolderOf(file));
    return true;
}

}  // namespace fdio
