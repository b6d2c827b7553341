/*
 * Turns MIME text bytes into UTF-16 by charset name. DecodeCharset lowercases the name and handles
 * the Latin-1 family, UTF-8 and undeclared names itself. Any other charset goes to iconv through
 * GMime's name mapping, which converts to UTF-8 in 4 KB chunks before one final conversion to
 * UTF-16. Undeclared names and charsets that cannot be opened go through Undeclared, which uses
 * IsValidUtf8 to choose between UTF-8 and the windows-1252 table.
 */
#include "platform/mailkit/mime_charset.h"

#include <gmime/gmime.h>
#include <iconv.h>

#include <cerrno>

#include "platform/text/utf.h"

namespace mailkit::detail {

// The check is strict. Lead bytes C0, C1 and F5–FF are refused, and overlong forms, surrogates and
// code points above U+10FFFF fail after decoding. For example, E0 80 80 decodes to 0, which is
// below 0x800, so it is rejected.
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
        // len counts the continuation bytes, and cp starts with the payload bits of the lead byte.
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
        // The lead byte must be followed by len more bytes. With len 2 and only two bytes left
        // (the lead plus one), 2 <= 2 fails.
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

namespace {

// windows-1252 for 0x80-0x9F; its five unassigned bytes keep their C1 code points.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string FromWindows1252(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes outside 0x80–0x9F map to the code point of the same value.
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t{b});
    }
    return out;
}

std::u16string Undeclared(std::string_view bytes) {
    return IsValidUtf8(bytes) ? txt::FromUtf8(bytes) : FromWindows1252(bytes);
}

std::string Lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// Expects a name already lowercased. The empty string stands for a missing charset parameter.
bool IsUndeclared(const std::string& cs) {
    return cs.empty() || cs == "us-ascii" || cs == "ascii" || cs == "unknown-8bit" ||
           cs == "x-unknown" || cs == "x-user-defined" || cs == "default";
}

// Closes the descriptor on every return after a successful open.
struct IconvCloser {
    iconv_t cd;
    ~IconvCloser() { g_mime_iconv_close(cd); }
};

}  // namespace

std::u16string DecodeCharset(std::string_view bytes, std::string_view charset) {
    const std::string cs = Lower(charset);
    if (cs == "iso-8859-1" || cs == "latin1" || cs == "windows-1252" || cs == "cp1252") {
        // Mail labelled ISO-8859-1 is routinely windows-1252; the C1 range is never text.
        return FromWindows1252(bytes);
    }
    if (cs == "utf-8" || cs == "utf8") {
        return txt::FromUtf8(bytes);
    }
    if (IsUndeclared(cs)) {
        return Undeclared(bytes);
    }
    // A null from the GMime lookup means there is no mapping, so the lowercased name is tried as
    // it is.
    const char* from = g_mime_charset_iconv_name(cs.c_str());
    const iconv_t cd = g_mime_iconv_open("UTF-8", from != nullptr ? from : cs.c_str());
    // (iconv_t)-1 is iconv's open failure. The bytes are then read as if no charset were declared.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return Undeclared(bytes);
    }
    const IconvCloser closer{cd};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2 + 16);
    // iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buf[4096];
    // Each pass converts into the 4096-byte buffer and appends what was written. E2BIG only means
    // the buffer filled up, so the loop runs again on the input that is left.
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Undecodable or truncated sequence: one replacement character per byte.
            out.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
            // Resets the conversion state so the byte after a bad one starts fresh.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    // A final call with no input writes out any pending shift sequence of a stateful encoding.
    char* o = buf;
    std::size_t oLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<std::size_t>(o - buf));
    // The collected UTF-8 is converted to UTF-16 only once, here.
    return txt::FromUtf8(out);
}

}  // namespace mailkit::detail
