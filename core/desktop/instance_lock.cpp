#include "core/desktop/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/settings/system_folders.h"
#include "platform/text/utf.h"

namespace {

// Makes one folder level (mode 0700) when it is missing. Empty when the folder is a private
// folder of this user, else why it cannot be used.
std::string PrivateFolderProblem(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder.string() + " cannot be made (" + std::strerror(errno) + ")";
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return folder.string() + " cannot be read (" + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
        return folder.string() + " is not a private folder of this user";
    }
    return {};
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

// $XDG_STATE_HOME/zarvindo, else ~/.local/state/zarvindo; empty without a home.
std::filesystem::path StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "zarvindo";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "state" / "zarvindo";
    }
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr && result->pw_dir[0] == '/') {
        return std::filesystem::path(result->pw_dir) / ".local" / "state" / "zarvindo";
    }
    return {};
}

}  // namespace

std::optional<std::filesystem::path> RuntimeFolder(std::string* note,
                                                   const std::filesystem::path& dataFolder) {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "zarvindo";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") /
                 ("zarvindo-" + std::to_string(::geteuid()));
    }
    std::vector<std::string> problems;
    std::string problem = PrivateFolderProblem(folder);
    if (problem.empty()) {
        return folder;
    }
    problems.push_back(std::move(problem));

    // Passed over in order: the folder in the home, then one in the data folder (which may
    // be shared by computers, so each has its own).
    std::vector<std::vector<std::filesystem::path>> fallbacks;
    if (const std::filesystem::path state = StateFolder(); !state.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(state.parent_path(), ec);
        fallbacks.push_back({state});
    } else {
        problems.emplace_back("no home folder is known");
    }
    if (!dataFolder.empty()) {
        const std::filesystem::path locks = dataFolder / "locks";
        fallbacks.push_back({locks, locks / txt::ToUtf8(ComputerName())});
    }
    for (const auto& levels : fallbacks) {
        for (const auto& level : levels) {
            problem = PrivateFolderProblem(level);
            if (!problem.empty()) {
                break;
            }
        }
        if (problem.empty()) {
            if (note != nullptr) {
                *note = "The instance locks are kept in " + levels.back().string() + ": " +
                        Joined(problems) + ".";
            }
            return levels.back();
        }
        problems.push_back(std::move(problem));
    }
    if (note != nullptr) {
        *note = "No private folder for the instance locks can be had: " + Joined(problems) + ".";
    }
    return std::nullopt;
}

std::optional<InstanceLock> InstanceLock::TryAcquire(const std::filesystem::path& folder,
                                                     std::string_view name) {
    const std::filesystem::path file = folder / std::string(name);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::nullopt;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

std::optional<InstanceLock> InstanceLock::AcquireWithin(const std::filesystem::path& folder,
                                                        std::string_view name,
                                                        std::chrono::milliseconds patience) {
    constexpr auto kRetry = std::chrono::milliseconds(5);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (auto lock = TryAcquire(folder, name)) {
            return lock;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
