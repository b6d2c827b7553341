/*
 * Finds the .eml copy that a history row names and checks that it stays inside the message copy
 * folder once symlinks and ".." are resolved. It also writes a plain ".txt" copy of a message
 * beside it. ResolveHistoryFile depends on LiesBelow, which compares the two resolved paths
 * element by element. SourceTextCopy stands alone and reuses any regular file it finds already
 * there.
 */
#include "ui/commands/history_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "core/config/message_history.h"
#include "core/state/app_state.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"

namespace fs = std::filesystem;

namespace {

// weakly_canonical resolves symlinks in the part that exists and normalizes the rest. Any error
// yields an empty path, which LiesBelow treats as "not below".
fs::path Resolved(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? fs::path() : r;
}

}  // namespace

bool LiesBelow(const fs::path& path, const fs::path& folder) {
    const fs::path p = Resolved(path);
    const fs::path f = Resolved(folder);
    if (p.empty() || f.empty()) {
        return false;
    }
    // Walks both paths in step, and each folder element must equal the path element at the same
    // place. For folder /data/eml and path /data/eml/a.eml, the elements /, data and eml match and
    // pi is left on "a.eml", so the result is true. /data/emlx fails at the third element.
    // /data/eml itself leaves pi at the end, so the result is false.
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty() && std::next(fi) == f.end()) {
            break;  // the trailing separator of a folder
        }
        if (pi == p.end() || *pi != *fi) {
            return false;
        }
    }
    return pi != p.end() && !pi->empty();
}

HistoryFile ResolveHistoryFile(CAppState& state, int historyId) {
    HistoryFile result;
    const std::u16string file = GetMessageFile(state, historyId);
    if (file.empty()) {
        return result;
    }
    const fs::path folder(txt::ToUtf8(state.emlFolder));
    // relative_path drops the root, so the joined path cannot replace the folder. An absolute name
    // is rejected on the next line in any case.
    const fs::path candidate = folder / fs::path(txt::ToUtf8(file)).relative_path();
    // A relative name such as "../x.eml", or one reached through a symlink that points out of the
    // folder, also ends up Outside.
    if (fs::path(txt::ToUtf8(file)).is_absolute() || !LiesBelow(candidate, folder)) {
        result.status = HistoryFile::Status::Outside;
        return result;
    }
    result.status = HistoryFile::Status::Inside;
    // The resolved path is stored, so callers use the same target that was checked.
    result.path = Resolved(candidate);
    return result;
}

std::optional<fs::path> SourceTextCopy(const fs::path& eml) {
    fs::path copy = eml;
    copy += ".txt";
    std::error_code ec;
    // symlink_status means a symlink named like the copy is not reused. Any other non-regular file
    // at that name makes the O_EXCL open below fail, which returns nothing.
    if (fs::is_regular_file(fs::symlink_status(copy, ec))) {
        return copy;
    }
    std::ifstream in(eml, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // O_EXCL with O_NOFOLLOW creates the copy only where nothing exists yet, readable by the owner
    // alone.
    UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!out.valid()) {
        return std::nullopt;
    }
    char buffer[65536];
    // The final short read still has its bytes written, because gcount holds its size before the
    // loop ends.
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        std::streamsize written = 0;
        while (written < n) {
            const ssize_t w =
                ::write(out.get(), buffer + written, static_cast<std::size_t>(n - written));
            if (w <= 0) {
                // The descriptor is closed before the partial file is removed, so a later call
                // will not reuse a truncated copy.
                out = UniqueFd();
                fs::remove(copy, ec);
                return std::nullopt;
            }
            written += w;
        }
    }
    return copy;
}
