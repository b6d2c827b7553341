#include "platform/mailkit/mime_charset.h"

#include "platform/text/utf.h"

namespace mailkit::detail {

bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (s.size() - i <= len) {
            return false;
        }
        for (std::size_t k = 1; k <= len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if ((len == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += len + 1;
    }
    return true;
}

std::u16string DecodeCharset(std::string_view bytes, std::string_view /*charset*/) {
    return txt::FromUtf8(bytes);
}

}  // namespace mailkit::detail
