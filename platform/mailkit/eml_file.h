// Writing bytes to a file that must not exist yet.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mailkit {

// Creates `path` exclusively (O_EXCL, no link followed, mode 0600) and writes all of
// `bytes`. A short or failed write, or a failed close, removes the file and fails.
// False with `error` set on failure.
bool WriteNewFile(const std::filesystem::path& path, std::string_view bytes,
                  std::string* error = nullptr);

}  // namespace mailkit
