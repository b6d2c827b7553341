#include "core/desktop/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

std::optional<InstanceLock> InstanceLock::TryAcquire(const LockFolder& folder,
                                                     std::string_view name) {
    const int fd = ::openat(folder.fd(), std::string(name).c_str(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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

std::optional<InstanceLock> InstanceLock::AcquireWithin(const LockFolder& folder,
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
