/*
 * Reads a language file from disk, decodes it to UTF-16 text and fills a UI text table line by
 * line. ReadFileBytes bounds the size, UnicodeText picks the encoding from the byte-order mark,
 * LoadLanguageText cuts the text into pieces and LoadLine parses each "NNNN=text" entry. A text
 * that fails PassesAddressGuard is stored as the damaged-file marker instead.
 */
#include "core/texts/language_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "core/texts/ui_text.h"
#include "core/texts/web_addresses.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"
#include "platform/unique_fd.h"

namespace {

// Lines are read in pieces as a 2048-unit buffer would deliver them.
constexpr std::size_t kPieceMax = 2047;

constexpr std::array<std::u16string_view, 12> kAddressMarks = {
    u"www.", u"http://", u"https://", u".com", u".net", u".org",
    u".ru",  u".cn",     u".ms",      u".vu",  u".it",  u".de",
};

// The file's bytes; nothing when it cannot be read, is no regular file (a folder, a pipe)
// or is larger than kLanguageFileMaxBytes.
std::optional<std::string> ReadFileBytes(const std::u16string& path) {
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; such a file is then refused
    // by the regular-file test.
    const UniqueFd fd(::open(txt::ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uintmax_t>(st.st_size) > kLanguageFileMaxBytes) {
        return std::nullopt;
    }
    std::string bytes;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
        // The size is checked again while reading, as the file may grow after fstat.
        if (bytes.size() > kLanguageFileMaxBytes) {
            return std::nullopt;
        }
    }
}

// The text of a file read in Unicode text mode: UTF-16LE after its byte-order mark, UTF-8
// after its mark or without one; CR LF pairs arrive as LF.
std::u16string UnicodeText(std::string_view bytes) {
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = txt::FromUtf16LeBytes(bytes.substr(2));
    } else if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = txt::FromUtf8(bytes.substr(3));
    } else {
        text = txt::FromUtf8(bytes);
    }
    txt::Replace(text, u"\r\n", u"\n");
    return text;
}

// True when the line set a text.
bool LoadLine(UiTextTable& table, std::u16string line) {
    line = txt::TrimLeft(line);
    // The line's own LF is dropped before escapes are undone, so only an escaped \n yields a line
    // break in the text.
    txt::Replace(line, u"\n", u"");
    txt::Replace(line, u"\\n", u"\n");
    txt::Replace(line, u"\\\"", u"\"");
    txt::Replace(line, u"\\\\", u"\\");
    if (line.empty() || txt::StartsWith(line, u"//")) {
        return false;
    }
    // The number must be exactly four characters: "0259=Text" passes and gives entry 259 the value
    // "Text"; "259=Text" is skipped.
    if (line.find(u'=') != 4) {
        return false;
    }
    const std::int32_t number = txt::ToLong(line);
    if (number < 0 || number >= UiTextTable::kSize) {
        return false;
    }
    // An entry with nothing after "=" sets no text.
    if (line.size() <= 5) {
        return false;
    }
    // The guard tests the whole line, number included; a failing text still counts as set.
    table.at(number) =
        PassesAddressGuard(line) ? line.substr(5) : std::u16string(kDamagedLanguageFileText);
    return true;
}

}  // namespace

bool PassesAddressGuard(std::u16string_view line) {
    bool mentionsAddress = false;
    for (const auto mark : kAddressMarks) {
        if (txt::Contains(line, mark)) {
            mentionsAddress = true;
            break;
        }
    }
    if (!mentionsAddress) {
        return true;
    }
    for (const auto allowed : kAllowedAddresses) {
        if (txt::Contains(line, allowed)) {
            return true;
        }
    }
    return false;
}

int LoadLanguageText(UiTextTable& table, std::string_view bytes) {
    table.Clear();
    const std::u16string text = UnicodeText(bytes);
    int set = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find(u'\n', pos);
        const std::size_t lineEnd = lf == std::u16string::npos ? text.size() : lf + 1;
        // A line longer than 2047 units is parsed as several pieces; for a 3000-unit line the
        // second piece starts mid-text and is parsed as a line of its own.
        const std::size_t pieceEnd = std::min(lineEnd, pos + kPieceMax);
        if (LoadLine(table, text.substr(pos, pieceEnd - pos))) {
            ++set;
        }
        pos = pieceEnd;
    }
    // A number that appears twice is counted twice; the later text wins.
    return set;
}

bool LoadLanguageFile(UiTextTable& table, const std::u16string& fullPath) {
    // Cleared here too, so when the file cannot be read the table is left empty.
    table.Clear();
    const auto bytes = ReadFileBytes(fullPath);
    return bytes && LoadLanguageText(table, *bytes) > 0;
}

bool LoadLanguageFile(const std::u16string& fullPath) {
    return LoadLanguageFile(UiTexts(), fullPath);
}
