// Writing bytes to a file that must not exist yet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mailkit {

// Writes all of `bytes` to a new file `path` (mode 0600): first under a temporary name in
// the same folder, then the complete file is given its final name, never replacing a file
// that has it. So a process killed at any moment leaves no partial file under the final
// name. On failure nothing is left behind; false with `error` set.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                  std::string* error = nullptr);

}  // namespace mailkit
