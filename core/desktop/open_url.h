// Opening a web address in the user's browser, a local file or folder with its handler.
#pragma once

#include <string_view>

// Whether OpenUrl accepts the address: "http://" or "https://" (any case) followed by
// at least one character, and no blanks or control characters anywhere.
bool IsOpenableUrl(std::u16string_view url);

// Hands an openable address to xdg-open, started without a shell; does not wait for the
// browser. False when the address is refused or xdg-open cannot be started.
bool OpenUrl(std::u16string_view url);

// Hands an absolute local path (a file or a folder) to xdg-open, started without a shell.
// False for a relative path or when xdg-open cannot be started.
bool OpenLocalPath(std::u16string_view path);
