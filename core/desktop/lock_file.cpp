#include "core/desktop/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Say(std::string* why, const std::string& text) {
    if (why != nullptr) {
        *why = text;
    }
}

}  // namespace

UniqueFd OpenPrivateLockFile(int folder, const std::string& name, std::string* why) {
    constexpr int kNotPrivate = -1;
    UniqueFd fd(::openat(folder, name.c_str(),
                         O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
    int error = fd.valid() ? 0 : errno;
    struct stat st {};
    // A file of another user that this one may not open.
    if ((error == EACCES || error == EPERM) &&
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_uid != ::geteuid()) {
        error = kNotPrivate;
    }
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
                       st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600)) {
        error = kNotPrivate;
    }
    // A link, a folder, or a socket someone placed there.
    if (error == kNotPrivate || error == ELOOP || error == EISDIR || error == ENXIO) {
        Say(why, "is not a private file of this user");
        return UniqueFd();
    }
    if (error != 0) {
        Say(why, std::string("cannot be opened (") + std::strerror(error) + ")");
        return UniqueFd();
    }
    return fd;
}
