#include "mail/pending_counts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "core/config/message_history.h"
#include "core/state/app_state.h"
#include "core/texts/log_writer.h"
#include "mail/message_store.h"
#include "platform/fd_io.h"
#include "platform/locked_file.h"
#include "platform/own_mode.h"
#include "platform/text/format.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"

namespace {

constexpr std::size_t kIdentityMax = 255;
// Ends the piece of a line that a crash cut short, so that it can never be taken for a
// count: a blank is in no field of a good line.
constexpr std::string_view kCutShort = " (cut short)\n";

std::u16string ErrorText(int error) {
    return txt::FromUtf8(std::error_code(error, std::generic_category()).message());
}

// Errors of an open that say what stands at the path (a link, a socket, a file of no
// access), as opposed to passing ones (no descriptors left, no memory, EIO) that say
// nothing about the file.
bool IsFileFault(int error) {
    return error == ELOOP || error == EACCES || error == EPERM || error == ENXIO || error == ENODEV;
}

// The identity characters of earlier versions, or the printable ASCII of a kept Message-ID
// form (message_id_form.h): never a blank, a tab or a line break.
bool IsIdentity(std::string_view text) {
    if (text.size() > kIdentityMax) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F) {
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

// Renames `from` to `to`, or to "<to>.2" ... "<to>.<kSetAsideMaxFiles>" where `to` is
// taken; never replaces anything. The name used, or none with errno set.
std::optional<std::string> RenameAside(const std::string& from, const std::string& to) {
    for (int n = 1; n <= kSetAsideMaxFiles; ++n) {
        const std::string name = n == 1 ? to : to + '.' + std::to_string(n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            return name;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename.
            struct stat taken {};
            if (::lstat(name.c_str(), &taken) != 0 && errno == ENOENT) {
                if (::rename(from.c_str(), name.c_str()) == 0) {
                    return name;
                }
                return std::nullopt;
            }
            errno = EEXIST;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A regular file of this user set aside is kept for its owner only; a link is not
// followed, anything else is left as it is.
void LimitToOwner(const std::string& file) {
    const UniqueFd fd(::open(file.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid()) {
        fdio::NarrowMode(fd.get(), st, 0600);
    }
}

// Moves a file that cannot be read as one out of the way, so that it neither stops the
// runs nor is taken for counts; the user can still look at it. An earlier one set aside
// is kept.
void SetAside(CAppState& state, const std::u16string& path, const std::u16string& why) {
    const std::string file = txt::ToUtf8(path);
    const auto aside = RenameAside(file, file + std::string(kSetAsideSuffix));
    if (!aside) {
        WriteLog(state, txt::Format(u"ERROR: The kept counts in %s cannot be read (%s), and the "
                                    u"file cannot be set aside: %s. Messages whose rows it "
                                    u"counted may be written again.",
                                    path, why, ErrorText(errno)));
        return;
    }
    LimitToOwner(*aside);
    fdio::SyncFolder(fdio::FolderOf(file));
    WriteLog(state, txt::Format(u"ERROR: The kept counts in %s cannot be read (%s); the file was "
                                u"set aside as %s. Messages whose rows it counted may be written "
                                u"again.",
                                path, why, txt::FromUtf8(*aside)));
}

// Appends damaged lines to the file of damaged lines (made private), synced; an empty
// text, or why not.
std::u16string KeepDamagedLines(const std::string& file, std::string_view lines) {
    const std::string damaged = file + std::string(kDamagedLinesSuffix);
    const fdio::LockedFile locked = fdio::OpenLocked(damaged, O_WRONLY | O_APPEND | O_CREAT);
    if (!locked.fd.valid()) {
        return locked.busy      ? u"it is held by another program"
               : locked.notFile ? u"it is not a file"
                                : ErrorText(locked.error);
    }
    struct stat st {};
    if (::fstat(locked.fd.get(), &st) != 0) {
        return ErrorText(errno);
    }
    if (static_cast<std::size_t>(st.st_size) + lines.size() > kPendingDamagedMaxBytes) {
        return u"the file is full";
    }
    if (!fdio::WriteAll(locked.fd.get(), lines) || ::fsync(locked.fd.get()) != 0) {
        const int error = errno;
        if (::ftruncate(locked.fd.get(), st.st_size) == 0) {
            ::fsync(locked.fd.get());
        }
        return ErrorText(error);
    }
    fdio::SyncFolder(fdio::FolderOf(file));
    return {};
}

// Why the file cannot be read now, for a reason that passes: the session ends and the
// file stays as it is.
bool NotNow(CAppState& state, const std::u16string& path, const std::u16string& why) {
    WriteLog(state, txt::Format(u"ERROR: The kept counts in %s cannot be read now (%s); the "
                                u"session ends. The messages stay on the server and are written "
                                u"by a later run.",
                                path, why));
    return false;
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
    std::string line = FormatLine(count);
    if (!ParseLine(std::string_view(line).substr(0, line.size() - 1))) {
        return notKept(u"not a message identity");
    }
    // Read and write: the last byte tells whether a crash cut the last line short.
    const fdio::LockedFile locked = fdio::OpenLocked(file, O_RDWR | O_APPEND | O_CREAT);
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
    if (st.st_size > 0) {
        // A line cut short by a crash is ended first, so that this one stands on its own.
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) != 1) {
            return notKept(ErrorText(errno));
        }
        if (last != '\n') {
            line.insert(0, kCutShort);
        }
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
    if (!fdio::SyncFolder(fdio::FolderOf(file))) {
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
    std::string stay;
    int staying = 0;
    int counted = 0;
    int nothing = 0;
    int damaged = 0;
    std::u16string damagedError;
    bool blocked = false;
    bool rewritten = true;
    int rewriteError = 0;
    {
        const fdio::LockedFile locked = fdio::OpenLocked(file, O_RDWR);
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
            if (locked.notFile || IsFileFault(locked.error)) {
                SetAside(state, path,
                         locked.notFile ? u"it is not a file" : ErrorText(locked.error));
                return true;
            }
            return NotNow(state, path, ErrorText(locked.error));
        }
        const int fd = locked.fd.get();
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return NotNow(state, path, ErrorText(errno));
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
            if (n < 0) {
                return NotNow(state, path, ErrorText(errno));
            }
            if (n == 0) {
                return NotNow(state, path, u"it became shorter while it was read");
            }
            have += static_cast<std::size_t>(n);
        }

        std::string damagedLines;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find('\n', at);
            if (end == std::string::npos) {
                // Cut off by a crash while it was written.
                damagedLines += bytes.substr(at);
                damagedLines += kCutShort;
                ++damaged;
                break;
            }
            const std::string_view line = std::string_view(bytes).substr(at, end - at);
            at = end + 1;
            const auto count = ParseLine(line);
            if (!count) {
                damagedLines += line;
                damagedLines += '\n';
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
                    stay += line;
                    stay += '\n';
                    ++staying;
                    blocked = blocked || count->connectionId == connectionId;
                    break;
            }
        }
        if (damaged > 0) {
            damagedError = KeepDamagedLines(file, damagedLines);
            if (!damagedError.empty()) {
                // Nothing is lost: they stay where they are.
                stay += damagedLines;
            }
        }
        if (counted + nothing > 0 || (damaged > 0 && damagedError.empty())) {
            rewritten = fdio::ReplaceFile(file, stay);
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
        const std::u16string damagedLinesPath =
            path + txt::FromUtf8(std::string(kDamagedLinesSuffix));
        WriteLog(state, damagedError.empty()
                            ? txt::Format(u"ERROR: Damaged lines in %s were moved to %s: %d. "
                                          u"Messages whose rows they counted may be written "
                                          u"again.",
                                          path, damagedLinesPath, damaged)
                            : txt::Format(u"ERROR: Damaged lines in %s could not be moved to %s "
                                          u"(%s) and stay in the file: %d. Messages whose rows "
                                          u"they counted may be written again.",
                                          path, damagedLinesPath, damagedError, damaged));
    }
    if (!rewritten) {
        // The counts added stay in the file; adding them again counts nothing twice.
        WriteLog(state,
                 rewriteError == EEXIST
                     ? txt::Format(u"ERROR: The counts added could not be taken out of %s: "
                                   u"something that is not a file stands at %s.new.",
                                   path, path)
                     : txt::Format(u"ERROR: The counts added could not be taken out of %s: %s.",
                                   path, ErrorText(rewriteError)));
    }
    if (staying > 0) {
        WriteLog(state, txt::Format(u"ERROR: Counts kept in %s that the message history cannot "
                                    u"take now: %d. They are added by a later session.",
                                    path, staying));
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
