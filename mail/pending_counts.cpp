#include "mail/pending_counts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/config/message_history.h"
#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "mail/message_store.h"
#include "platform/fd_io.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"

namespace {

constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(10);
constexpr std::size_t kIdentityMax = 255;

std::u16string ErrorText(int error) {
    return txt::FromUtf8(std::error_code(error, std::generic_category()).message());
}

// The file opened and locked, or why not.
struct LockedFile {
    UniqueFd fd;
    int error = 0;         // errno of a failed open or lock
    bool notFile = false;  // something else than a file stands at the path
    bool busy = false;     // another program kept it locked beyond the wait
};

// Opens and locks the file, and makes sure the lock is held on the file the path names now:
// one that another program replaced or removed meanwhile is opened again. Never follows a
// symbolic link, never waits for a reader of a pipe.
LockedFile OpenLocked(const std::string& path, int flags) {
    LockedFile result;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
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
        std::this_thread::sleep_for(kLockRetry);
    }
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool IsIdentity(std::string_view text) {
    if (text.size() > kIdentityMax) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '@' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// One line without its line end: "<connection ID>\t<MUID>\t<MSGID>".
std::optional<PendingCount> ParseLine(std::string_view line) {
    const std::size_t first = line.find('\t');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = line.find('\t', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view id = line.substr(0, first);
    const std::string_view muid = line.substr(first + 1, second - first - 1);
    const std::string_view msgid = line.substr(second + 1);
    PendingCount count;
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), count.connectionId);
    if (id.empty() || ec != std::errc() || end != id.data() + id.size() || !IsIdentity(muid) ||
        !IsIdentity(msgid)) {
        return std::nullopt;
    }
    count.muid = txt::FromUtf8(muid);
    count.msgid = txt::FromUtf8(msgid);
    return count;
}

std::string FormatLine(const PendingCount& count) {
    return std::to_string(count.connectionId) + '\t' + txt::ToUtf8(count.muid) + '\t' +
           txt::ToUtf8(count.msgid) + '\n';
}

// Moves a file that cannot be read as one out of the way, so that it neither stops the
// runs nor is taken for counts; the user can still look at it.
void SetAside(CAppState& state, const std::u16string& path, const std::u16string& why) {
    const std::u16string aside = path + u".damaged";
    const std::string file = txt::ToUtf8(path);
    if (::rename(file.c_str(), txt::ToUtf8(aside).c_str()) != 0) {
        WriteLog(state, txt::Format(u"ERROR: The kept counts in %s cannot be read (%s), and the "
                                    u"file cannot be set aside: %s. Messages whose rows it "
                                    u"counted may be written again.",
                                    path, why, ErrorText(errno)));
        return;
    }
    fdio::SyncFolder(FolderOf(file));
    WriteLog(state, txt::Format(u"ERROR: The kept counts in %s cannot be read (%s); the file was "
                                u"set aside as %s. Messages whose rows it counted may be written "
                                u"again.",
                                path, why, aside));
}

// Replaces the file's lines by `bytes` (the caller holds the file's lock); none removes it.
bool Rewrite(const std::string& file, const std::string& bytes) {
    if (bytes.empty()) {
        if (::unlink(file.c_str()) != 0) {
            return false;
        }
        fdio::SyncFolder(FolderOf(file));
        return true;
    }
    const std::string temp = file + ".new";
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool ok = fd.valid() && fdio::WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    ok = fd.valid() && ::close(fd.release()) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    fdio::SyncFolder(FolderOf(file));
    return true;
}

}  // namespace

std::u16string PendingCountsPath(const CAppState& state) {
    return state.dataFolder + std::u16string(kPendingCountsFileName);
}

bool KeepPendingCount(CAppState& state, const PendingCount& count,
                      const std::u16string& logSuffix) {
    const std::u16string path = PendingCountsPath(state);
    const std::string file = txt::ToUtf8(path);
    const auto notKept = [&](const std::u16string& why) {
        WriteLog(state, txt::Format(u"ERROR: The count could not be kept in %s (%s); the message "
                                    u"may be written again by a later run.",
                                    path, why) +
                            logSuffix);
        return false;
    };
    const std::string line = FormatLine(count);
    if (!ParseLine(std::string_view(line).substr(0, line.size() - 1))) {
        return notKept(u"not a message identity");
    }
    const LockedFile locked = OpenLocked(file, O_WRONLY | O_APPEND | O_CREAT);
    if (!locked.fd.valid()) {
        return notKept(locked.busy      ? u"it is held by another program"
                       : locked.notFile ? u"it is not a file"
                                        : ErrorText(locked.error));
    }
    const int fd = locked.fd.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return notKept(ErrorText(errno));
    }
    if (static_cast<std::size_t>(st.st_size) + line.size() > kPendingCountsMaxBytes) {
        return notKept(u"the file is full");
    }
    if (!fdio::WriteAll(fd, line) || ::fsync(fd) != 0) {
        const int error = errno;
        // No piece of the line stays behind.
        if (::ftruncate(fd, st.st_size) == 0) {
            ::fsync(fd);
        }
        return notKept(ErrorText(error));
    }
    if (!fdio::SyncFolder(FolderOf(file))) {
        return notKept(ErrorText(errno));
    }
    WriteLog(state, u"The count is kept in " + path +
                        u" and added to the message history before the history is read again." +
                        logSuffix);
    return true;
}

bool ApplyPendingCounts(CAppState& state, int connectionId) {
    const std::u16string path = PendingCountsPath(state);
    const std::string file = txt::ToUtf8(path);
    std::vector<std::string> stay;
    int counted = 0;
    int nothing = 0;
    int damaged = 0;
    bool blocked = false;
    bool rewritten = true;
    int rewriteError = 0;
    {
        const LockedFile locked = OpenLocked(file, O_RDWR);
        if (!locked.fd.valid()) {
            if (locked.error == ENOENT) {
                return true;
            }
            if (locked.busy) {
                WriteLog(state, u"ERROR: The kept counts in " + path +
                                    u" are held by another program; the session ends. The "
                                    u"messages stay on the server and are written by a later run.");
                return false;
            }
            SetAside(state, path, locked.notFile ? u"it is not a file" : ErrorText(locked.error));
            return true;
        }
        const int fd = locked.fd.get();
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            SetAside(state, path, ErrorText(errno));
            return true;
        }
        if (static_cast<std::size_t>(st.st_size) > kPendingCountsMaxBytes) {
            SetAside(state, path, txt::Format(u"larger than %d bytes", kPendingCountsMaxBytes));
            return true;
        }
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t n =
                ::pread(fd, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            have += static_cast<std::size_t>(n);
        }
        if (have < bytes.size()) {
            SetAside(state, path, u"it cannot be read whole");
            return true;
        }

        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos) {
                ++damaged;  // cut off by a crash while it was written
                break;
            }
            const std::string_view line = std::string_view(bytes).substr(at, end - at);
            at = end + 1;
            const auto count = ParseLine(line);
            if (!count) {
                ++damaged;
                continue;
            }
            switch (AddKeptMessageRecords(state, count->connectionId, count->muid, count->msgid)) {
                case KeptCount::Counted:
                    ++counted;
                    break;
                case KeptCount::NothingToCount:
                    ++nothing;
                    break;
                case KeptCount::Failed:
                    stay.push_back(std::string(line) + '\n');
                    blocked = blocked || count->connectionId == connectionId;
                    break;
            }
        }
        if (counted + nothing + damaged > 0) {
            std::string kept;
            for (const auto& line : stay) {
                kept += line;
            }
            rewritten = Rewrite(file, kept);
            rewriteError = errno;
        }
    }

    if (counted > 0) {
        WriteLog(state, txt::Format(u"Counts kept in %s added to the message history: %d.", path,
                                    counted));
    }
    if (nothing > 0) {
        WriteLog(state, txt::Format(u"Counts kept in %s whose history row was counted already or "
                                    u"is gone: %d.",
                                    path, nothing));
    }
    if (damaged > 0) {
        WriteLog(state, txt::Format(u"ERROR: Damaged lines in %s were passed over: %d. Messages "
                                    u"whose rows they counted may be written again.",
                                    path, damaged));
    }
    if (!rewritten) {
        // The counts added stay in the file; adding them again counts nothing twice.
        WriteLog(state, txt::Format(u"ERROR: The counts added could not be taken out of %s: %s.",
                                    path, ErrorText(rewriteError)));
    }
    if (!stay.empty()) {
        WriteLog(state, txt::Format(u"ERROR: Counts kept in %s that the message history cannot "
                                    u"take now: %d. They are added by a later session.",
                                    path, static_cast<int>(stay.size())));
    }
    // The history cannot be read either while the database is locked.
    if (blocked || state.configLocked) {
        WriteLog(state, state.configLocked
                            ? std::u16string(kConfigLocked)
                            : u"The message history cannot take the counts kept for this "
                              u"connection; the session ends. The messages stay on the server "
                              u"and are written by a later run.");
        return false;
    }
    return true;
}
