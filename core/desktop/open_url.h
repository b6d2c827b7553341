// Opening a web address in the user's browser, a local file or folder with its handler.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

// Whether OpenUrl accepts the address: "http://" or "https://" (any case) followed by
// at least one character, and no blanks or control characters anywhere.
bool IsOpenableUrl(std::u16string_view url);

// Why an open failed.
struct OpenFailure {
    enum class Kind {
        Refused,     // not an openable address, or not an absolute path
        NotStarted,  // xdg-open could not be started; `code` is the errno
        Failed,      // xdg-open ended with exit status `code` (128 + n: ended by signal n)
    };
    Kind kind = Kind::Refused;
    int code = 0;
};

// How an open ended: nothing when it worked, or when xdg-open is still running after the
// watch time (a handler such as a browser may keep it for as long as it runs; its end is
// not reported then). Called once per open, from another thread or, for an open that never
// started, before the open returns.
using OpenOutcome = std::function<void(std::optional<OpenFailure>)>;

// How long after its start an ending xdg-open still counts as the outcome of the open.
inline constexpr std::chrono::milliseconds kOpenWatchTime{10000};

// Hands an openable address to xdg-open, started without a shell; never waits for it.
// False when the address is refused or xdg-open cannot be started.
bool OpenUrl(std::u16string_view url, OpenOutcome outcome = {},
             std::chrono::milliseconds watch = kOpenWatchTime);

// Hands an absolute local path (a file or a folder) to xdg-open, started without a shell.
// False for a relative path or when xdg-open cannot be started.
bool OpenLocalPath(std::u16string_view path, OpenOutcome outcome = {},
                   std::chrono::milliseconds watch = kOpenWatchTime);
