#include "platform/mailkit/eml_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/fd_io.h"

namespace mailkit {

namespace {

bool Fail(std::string* error, std::string_view what, int err) {
    if (error != nullptr) {
        *error = std::string(what) + ": " + std::strerror(err);
    }
    return false;
}

// Gives `temp` the name `path` unless that name is taken.
int PublishNoReplace(const char* temp, const char* path) {
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the no-replace rename: a hard link fails on a taken name too.
    if (::link(temp, path) != 0) {
        return errno;
    }
    ::unlink(temp);
    return 0;
}

}  // namespace

bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::string name = path.filename().string();
    if (name.empty()) {
        return Fail(error, "cannot create file", EINVAL);
    }
    // ".<name>.part-XXXXXX" beside the final file: hidden, and never a name of ours.
    const std::string pattern = (path.parent_path() / ("." + name + ".part-XXXXXX")).string();
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        return Fail(error, "cannot create file", errno);
    }
    int err = fdio::WriteAll(fd, bytes) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err != 0) {
        ::unlink(temp.data());
        return Fail(error, "cannot write file", err);
    }
    err = PublishNoReplace(temp.data(), path.c_str());
    if (err != 0) {
        ::unlink(temp.data());
        return Fail(error, "cannot create file", err);
    }
    return true;
}

}  // namespace mailkit
