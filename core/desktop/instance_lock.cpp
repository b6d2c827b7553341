#include "core/desktop/instance_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

bool IsPrivateFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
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

std::optional<std::filesystem::path> RuntimeFolder(std::string* note) {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "zarvindo";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::filesystem::path(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") /
                 ("zarvindo-" + std::to_string(::geteuid()));
    }
    ::mkdir(folder.c_str(), 0700);
    if (IsPrivateFolder(folder)) {
        return folder;
    }
    const std::filesystem::path fallback = StateFolder();
    if (fallback.empty()) {
        return std::nullopt;
    }
    std::error_code ec;
    std::filesystem::create_directories(fallback.parent_path(), ec);
    ::mkdir(fallback.c_str(), 0700);
    if (!IsPrivateFolder(fallback)) {
        return std::nullopt;
    }
    if (note != nullptr) {
        *note = "The lock folder " + folder.string() + " is not a private folder of this user; " +
                fallback.string() + " is used instead.";
    }
    return fallback;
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
