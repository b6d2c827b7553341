#include "core/desktop/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/text/text.h"
#include "platform/text/utf.h"

extern char** environ;

bool IsOpenableUrl(std::u16string_view url) {
    const std::u16string lower = txt::ToLower(url);
    std::size_t prefix = 0;
    if (lower.starts_with(u"http://")) {
        prefix = 7;
    } else if (lower.starts_with(u"https://")) {
        prefix = 8;
    } else {
        return false;
    }
    if (url.size() <= prefix) {
        return false;
    }
    for (const char16_t c : url) {
        if (c <= u' ' || c == 0x7F || (c >= 0x80 && c <= 0x9F) || txt::IsSpace(c)) {
            return false;
        }
    }
    return true;
}

namespace {

// Starts xdg-open on one argument without a shell and without waiting for it.
bool SpawnXdgOpen(std::string arg) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return false;
    }
    // Reap the child whenever it ends, without making the caller wait for the browser.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

bool OpenUrl(std::u16string_view url) {
    if (!IsOpenableUrl(url)) {
        return false;
    }
    return SpawnXdgOpen(txt::ToUtf8(url));
}

bool OpenLocalPath(std::u16string_view path) {
    // An absolute path only: it can never be taken for an option or an address.
    if (path.empty() || path.front() != u'/' || path.find(u'\0') != std::u16string_view::npos) {
        return false;
    }
    return SpawnXdgOpen(txt::ToUtf8(path));
}
