#include "core/desktop/lock_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/settings/system_folders.h"
#include "core/texts/built_in_texts.h"
#include "platform/text/utf.h"

namespace {

constexpr int kOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

void Say(std::string* problem, const std::string& text) {
    if (problem != nullptr) {
        *problem = txt::ToUtf8(UiTextOrEnglish(1569)) + " " + text + ".";
    }
}

std::string NotPrivate(const std::filesystem::path& path) {
    return path.string() + " " + txt::ToUtf8(UiTextOrEnglish(1564));
}

// With errno of the failed call.
std::string CannotBeOpened(const std::filesystem::path& path) {
    const std::string why = std::strerror(errno);
    return path.string() + " " + txt::ToUtf8(UiTextOrEnglish(1552)) + " (" + why + ")";
}

// Opens one level below `parent`, made when missing. Nothing is followed: a link at this
// level or a folder of another owner is refused; a wider mode is narrowed to 0700 (`mode`
// says what became of it).
UniqueFd PrivateLevel(int parent, const std::string& name, const std::filesystem::path& path,
                      std::string* problem, fdio::OwnMode* mode) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        Say(problem, CannotBeOpened(path));
        return UniqueFd();
    }
    UniqueFd fd(::openat(parent, name.c_str(), kOpenFlags | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid()) {
        if (errno == ENOTDIR || errno == ELOOP) {
            Say(problem, NotPrivate(path));
        } else {
            Say(problem, CannotBeOpened(path));
        }
        return UniqueFd();
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        Say(problem, NotPrivate(path));
        return UniqueFd();
    }
    *mode = fdio::NarrowMode(fd.get(), st, 0700);
    return fd;
}

}  // namespace

std::optional<LockFolder> LockFolder::Open(const std::filesystem::path& configFolder,
                                           std::string* problem) {
    // The configuration folder itself is the user's choice (it may be a link); what lies
    // below it is checked level by level.
    const UniqueFd config(::open(configFolder.c_str(), kOpenFlags));
    if (!config.valid()) {
        Say(problem, CannotBeOpened(configFolder));
        return std::nullopt;
    }
    std::filesystem::path path = configFolder / "locks";
    Modes modes;
    modes[0].first = path;
    const UniqueFd locks = PrivateLevel(config.get(), "locks", path, problem, &modes[0].second);
    if (!locks.valid()) {
        return std::nullopt;
    }
    const std::string computer = txt::ToUtf8(ComputerName());
    path /= computer;
    modes[1].first = path;
    UniqueFd own = PrivateLevel(locks.get(), computer, path, problem, &modes[1].second);
    if (!own.valid()) {
        return std::nullopt;
    }
    return LockFolder(std::move(own), std::move(path), std::move(modes));
}

std::string LockFolder::ShortPath(const std::string& name) const {
    return "/proc/self/fd/" + std::to_string(fd_.get()) + "/" + name;
}

std::optional<LockFolder> LockFolder::Duplicate() const {
    UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) {
        return std::nullopt;
    }
    return LockFolder(std::move(fd), path_, modes_);
}
