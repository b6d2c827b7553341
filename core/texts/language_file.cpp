#include "core/texts/language_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/texts/ui_text.h"
#include "core/texts/web_addresses.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace {

// Lines are read in pieces as a 2048-unit buffer would deliver them.
constexpr std::size_t kPieceMax = 2047;

constexpr std::array<std::u16string_view, 12> kAddressMarks = {
    u"www.", u"http://", u"https://", u".com", u".net", u".org",
    u".ru",  u".cn",     u".ms",      u".vu",  u".it",  u".de",
};

std::optional<std::u16string> ReadUnicodeText(const std::u16string& path) {
    std::ifstream in(txt::ToUtf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text = txt::FromUtf16LeBytes(std::string_view(bytes).substr(2));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = txt::FromUtf8(std::string_view(bytes).substr(3));
    } else {
        text = txt::FromUtf8(bytes);
    }
    // Text mode: CR LF pairs arrive as LF.
    txt::Replace(text, u"\r\n", u"\n");
    return text;
}

void LoadLine(UiTextTable& table, std::u16string line) {
    line = txt::TrimLeft(line);
    txt::Replace(line, u"\n", u"");
    txt::Replace(line, u"\\n", u"\n");
    txt::Replace(line, u"\\\"", u"\"");
    txt::Replace(line, u"\\\\", u"\\");
    if (line.empty() || txt::StartsWith(line, u"//")) {
        return;
    }
    if (line.find(u'=') != 4) {
        return;
    }
    const std::int32_t number = txt::ToLong(line);
    if (number < 0 || number >= UiTextTable::kSize) {
        return;
    }
    if (line.size() <= 5) {
        return;
    }
    table.at(number) =
        PassesAddressGuard(line) ? line.substr(5) : std::u16string(kDamagedLanguageFileText);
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

bool LoadLanguageFile(UiTextTable& table, const std::u16string& fullPath) {
    table.Clear();
    const auto text = ReadUnicodeText(fullPath);
    if (!text) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < text->size()) {
        const std::size_t lf = text->find(u'\n', pos);
        const std::size_t lineEnd = lf == std::u16string::npos ? text->size() : lf + 1;
        const std::size_t pieceEnd = std::min(lineEnd, pos + kPieceMax);
        LoadLine(table, text->substr(pos, pieceEnd - pos));
        pos = pieceEnd;
    }
    return true;
}

bool LoadLanguageFile(const std::u16string& fullPath) {
    return LoadLanguageFile(UiTexts(), fullPath);
}
