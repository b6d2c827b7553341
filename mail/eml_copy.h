// The .eml copy of a fetched message: <message copy folder>/<computer>/<date>/<stamp>.eml,
// the stamp being the local time in 100 ns units since 1601 written as two hexadecimal
// halves, low first.
#pragma once

#include <cstdint>
#include <string>

namespace mailkit {
class Email;
}
class CAppState;

// "%X%X" of the low and high 32 bits of a local time stamp in 100 ns units since 1601.
std::u16string EmlStampText(std::uint64_t localFileTime);
// The current local time in 100 ns units since 1601.
std::uint64_t LocalFileTimeNow();

struct EmlCopy {
    bool saved = false;
    std::u16string relativePath;  // "<computer>/<date>/<stamp>.eml"
    std::u16string fullPath;      // message copy folder + relative path
};

// Writes the message's source to a new file; never replaces an existing file (a name that
// is taken gets a later stamp). Each copy of the process gets a later stamp than the one
// before, and the day's folder is made once (again when a save finds it gone).
// `fullPath` is set also when the save failed.
EmlCopy SaveEmlCopy(const CAppState& state, const mailkit::Email& email);
