#include "platform/mailkit/quoted_printable.h"

#include <cstring>

namespace mailkit {

namespace {

constexpr std::size_t kMaxLine = 76;
constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsLineEnd(std::string_view text, std::size_t i) {
    return i == text.size() || text[i] == '\n' ||
           (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
}

}  // namespace

std::string QuotedPrintableEncode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == bytes.size();
        // A blank or tab is literal only when more follows on the line; the encoder
        // never writes a hard line break, so only the end of the data ends a line.
        const bool literal =
            (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
        const std::size_t width = literal ? 1 : 3;
        // Keep room for the "=" of a soft break unless this is the last piece.
        const std::size_t limit = last ? kMaxLine : kMaxLine - 1;
        if (lineLength + width > limit) {
            out += "=\r\n";
            lineLength = 0;
        }
        if (literal) {
            out += static_cast<char>(b);
        } else {
            out += '=';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
        lineLength += width;
    }
    return out;
}

std::string QuotedPrintableDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t') {
            // Transport padding: blanks before a line end (or the end) are not data.
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
                ++j;
            }
            if (!IsLineEnd(text, j)) {
                out.append(text.substr(i, j - i));
            }
            i = j;
            continue;
        }
        if (c != '=') {
            out += c;
            ++i;
            continue;
        }
        // Soft line break, possibly with padding after the "=".
        std::size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
            ++j;
        }
        if (j < text.size() && text[j] == '\n') {
            i = j + 1;
            continue;
        }
        if (j + 1 < text.size() && text[j] == '\r' && text[j + 1] == '\n') {
            i = j + 2;
            continue;
        }
        if (j == text.size() && j > i + 1) {
            i = j;
            continue;
        }
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 3;
            continue;
        }
        out += '=';
        ++i;
    }
    return out;
}

std::string QuotedPrintableDecodePart(std::string_view text) {
    std::string out(text.size(), '\0');  // never longer than the input
    char* o = out.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto* eq = static_cast<const char*>(std::memchr(text.data() + i, '=', n - i));
        const std::size_t e = eq == nullptr ? n : static_cast<std::size_t>(eq - text.data());
        std::memcpy(o, text.data() + i, e - i);
        o += e - i;
        if (e + 1 >= n) {
            break;  // the end, or an "=" at it
        }
        const char a = text[e + 1];
        if (a == '\n') {
            i = e + 2;
            continue;
        }
        if (e + 2 >= n) {
            break;
        }
        const char b = text[e + 2];
        const int high = HexValue(a);
        const int low = HexValue(b);
        if (high >= 0 && low >= 0) {
            *o++ = static_cast<char>((high << 4) | low);
        } else if (a != '\r' || b != '\n') {
            *o++ = '=';
            *o++ = a;
            *o++ = b;
        }
        i = e + 3;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

}  // namespace mailkit
