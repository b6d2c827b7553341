// A library that only tells that it was loaded: on load it appends a line to the file of
// its own path with ".loaded" added. The import tests hand it to the drivers the way a
// crafted connect string would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void MarkLoaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&MarkLoaded), &info) == 0 || info.dli_fname == nullptr) {
        return;
    }
    const std::string mark = std::string(info.dli_fname) + ".loaded";
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const char line[] = "loaded\n";
        [[maybe_unused]] const auto written = ::write(fd, line, sizeof line - 1);
        ::close(fd);
    }
}

}  // namespace
