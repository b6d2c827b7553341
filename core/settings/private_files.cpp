#include "core/settings/private_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// Tightens one entry; true when it was changed.
bool Tighten(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) == 0) {
        return false;
    }
    return ::chmod(path.c_str(), st.st_mode & 0700) == 0;
}

}  // namespace

int TightenPrivateFiles(const std::vector<std::u16string>& paths) {
    int changed = 0;
    for (const std::u16string& p : paths) {
        const fs::path root(txt::ToUtf8(p));
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(root, ec);
        if (ec || !fs::exists(status)) {
            continue;
        }
        changed += Tighten(root) ? 1 : 0;
        if (!fs::is_directory(status)) {
            continue;
        }
        for (fs::recursive_directory_iterator
                 it(root, fs::directory_options::skip_permission_denied, ec),
             end;
             !ec && it != end; it.increment(ec)) {
            changed += Tighten(it->path()) ? 1 : 0;
        }
    }
    return changed;
}
