#include "platform/mailkit/eml_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mailkit {

namespace {

bool Fail(std::string* error, std::string_view what, int err) {
    if (error != nullptr) {
        *error = std::string(what) + ": " + std::strerror(err);
    }
    return false;
}

}  // namespace

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Fail(error, "cannot create file", errno);
    }
    std::size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        if (n == 0) {
            err = EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(path.c_str());
        return Fail(error, "cannot write file", err);
    }
    return true;
}

}  // namespace mailkit
