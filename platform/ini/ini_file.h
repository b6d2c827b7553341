// Settings files read and written by the rules of the classic private-profile functions:
// - sections and keys match without regard to ASCII case; the first matching section is
//   the only one searched, and in it the first matching key wins;
// - section names, key names and values are trimmed; a value loses one pair of enclosing
//   double or single quotes; a line without "=" is no key (so comments keep out of the way);
// - a missing file, section or key gives the default (its trailing blanks removed);
// - a write changes or adds one line and keeps every other line as it was; a new key goes
//   after the last non-blank line of its section, a new section at the end of the file.
// Files are UTF-8 (a leading byte-order mark is skipped); line ends LF or CR LF, and a
// write keeps the file's kind. A write creates the file and replaces it atomically
// (temporary file in the same folder, then rename); writes within a process are serialised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ini {

std::u16string ReadString(std::u16string_view file, std::u16string_view section,
                          std::u16string_view key, std::u16string_view def);

// The value as a number (ParseInt); the default when the file, section or key is missing
// or the value is empty.
std::int32_t ReadInt(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                     std::int32_t def);

// Sets the key to the value as written. False when the file cannot be read or written,
// or when the names or the value cannot be stored in a line (an empty name, a line break
// anywhere, "=" in the key, a key starting with "[").
bool WriteString(std::u16string_view file, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value);

// The shape of a settings file: its section names in the file's order, and whether a line
// other than a blank line or a comment (";" or "#" first) stands before the first section
// (keys there belong to no section and are never read).
struct Outline {
    std::vector<std::u16string> sections;
    bool linesBeforeSections = false;
};
// Nothing when the file cannot be read (a folder, no access, a FIFO or device); a missing
// file is empty.
std::optional<Outline> ReadOutline(std::u16string_view file);

// The profile integer rule: leading characters up to the blank skipped, one "+" or "-",
// then "0x", "0o" or "0b" select base 16, 8 or 2 (else base 10); digits up to the first
// other character, taken modulo 2^32, negated for "-". "42abc" gives 42, "-1" gives -1,
// "4294967297" gives 1, "abc" gives 0.
std::int32_t ParseInt(std::u16string_view s);

}  // namespace ini
