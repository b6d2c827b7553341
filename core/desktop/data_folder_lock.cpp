#include "core/desktop/data_folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/desktop/lock_file.h"
#include "platform/text/utf.h"

namespace {

constexpr off_t kUseByte = 0;
constexpr off_t kRunByte = 1;

struct flock Range(short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

std::string Line(const std::string& text) {
    return "No private lock of the data folder can be had: " + text + ".";
}

}  // namespace

DataFolderLock::Result DataFolderLock::Take(const std::u16string& dataFolder, Holder holder) {
    std::string folder = txt::ToUtf8(dataFolder);
    if (!folder.ends_with('/')) {
        folder += '/';
    }
    const std::string name(kDataFolderLockFile);
    Result result;
    // The data folder is the user's choice (it may be a link); the file in it is checked.
    const UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        result.outcome = Outcome::Unreachable;
        result.problem = Line(folder + " cannot be opened (" + std::strerror(errno) + ")");
        return result;
    }
    std::string why;
    UniqueFd fd = OpenPrivateLockFile(dir.get(), name, &why);
    if (!fd.valid()) {
        result.problem = Line(folder + name + " " + why);
        // A folder this user may not enter or write in cannot be used at all.
        if (::faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
            result.outcome = Outcome::Unreachable;
        }
        return result;
    }
    struct flock range = Range(F_WRLCK, kUseByte, holder == Holder::Run ? 2 : 1);
    if (::fcntl(fd.get(), F_OFD_SETLK, &range) == 0) {
        result.outcome = Outcome::Taken;
        result.lock = DataFolderLock(std::move(fd));
        return result;
    }
    if (errno != EAGAIN && errno != EACCES) {
        result.problem = Line(folder + name + " cannot be locked (" + std::strerror(errno) + ")");
        return result;
    }
    struct flock run = Range(F_WRLCK, kRunByte, 1);
    const bool byRun = ::fcntl(fd.get(), F_OFD_GETLK, &run) == 0 && run.l_type != F_UNLCK;
    result.outcome = byRun ? Outcome::HeldByRun : Outcome::HeldByWindow;
    return result;
}

bool DataFolderLock::Guards(const std::u16string& dataFolder) const {
    const std::string path = txt::ToUtf8(dataFolder) + std::string(kDataFolderLockFile);
    struct stat mine {};
    struct stat there {};
    return ::fstat(fd_.get(), &mine) == 0 && ::lstat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}
