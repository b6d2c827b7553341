#include "core/desktop/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <system_error>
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

void Report(const OpenOutcome& outcome, std::optional<OpenFailure> failure) {
    if (outcome) {
        outcome(failure);
    }
}

// The outcome of the child `pid` once it ends within `watch`; then, or at once when it runs
// longer, the child is left to be reaped whenever it ends.
void Watch(pid_t pid, OpenOutcome outcome, std::chrono::milliseconds watch) {
    constexpr auto kPoll = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + watch;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                Report(outcome, std::nullopt);
            } else {
                const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                Report(outcome, OpenFailure{OpenFailure::Kind::Failed, code});
            }
            return;
        }
        if (done < 0 && errno != EINTR) {
            Report(outcome, std::nullopt);
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    Report(outcome, std::nullopt);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Starts xdg-open on one argument without a shell and without waiting for it; its outcome
// goes to `outcome`.
bool SpawnXdgOpen(std::string arg, OpenOutcome outcome, std::chrono::milliseconds watch) {
    std::string program = "xdg-open";
    char* argv[] = {program.data(), arg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Report(outcome, OpenFailure{OpenFailure::Kind::NotStarted, rc});
        return false;
    }
    try {
        std::thread(Watch, pid, std::move(outcome), watch).detach();
    } catch (const std::system_error&) {
        // No thread for the watch: the child is reaped here once it ends.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return true;
}

}  // namespace

bool OpenUrl(std::u16string_view url, OpenOutcome outcome, std::chrono::milliseconds watch) {
    if (!IsOpenableUrl(url)) {
        Report(outcome, OpenFailure{});
        return false;
    }
    return SpawnXdgOpen(txt::ToUtf8(url), std::move(outcome), watch);
}

bool OpenLocalPath(std::u16string_view path, OpenOutcome outcome, std::chrono::milliseconds watch) {
    // An absolute path only: it can never be taken for an option or an address.
    if (path.empty() || path.front() != u'/' || path.find(u'\0') != std::u16string_view::npos) {
        Report(outcome, OpenFailure{});
        return false;
    }
    return SpawnXdgOpen(txt::ToUtf8(path), std::move(outcome), watch);
}
