// Showing a file selected in the desktop's file manager.
#pragma once

#include <filesystem>
#include <functional>

// Asks the file manager over the session bus to show `file`; when there is no bus or the
// call fails, `fallback` runs instead (later, on the UI thread, for a failed call).
void ShowInFileManager(const std::filesystem::path& file, std::function<void()> fallback);
