/*
 * Decodes and encodes base64 through a 256-entry table built at compile time, which maps each
 * alphabet character to its sextet value and every other byte to -1. The decoder reads four valid
 * characters at a time and otherwise gathers sextets one by one, so junk bytes, padding and short
 * last groups never make it fail. The encoder writes whole groups and then pads the tail.
 * IsWordBase64 uses the same table to check a word's characters.
 */
#include "platform/mailkit/mime_base64.h"

#include <array>
#include <cstdint>

namespace mailkit::detail {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries start at -1, so Value gives a negative result for any byte outside the alphabet.
constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kValue = MakeTable();

// The cast through unsigned char makes bytes 0x80 and above index 128–255 rather than a negative
// offset.
int Value(char c) {
    return kValue[static_cast<unsigned char>(c)];
}

}  // namespace

std::string DecodeBase64Lenient(std::string_view text) {
    // This is an upper bound on the output. Every four characters give three bytes and a partial
    // last group gives at most two, so +3 is enough. The string is cut to the bytes actually
    // written at the end.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    std::uint32_t bits = 0;
    int count = 0;  // sextets in the current group
    const auto put = [&o](std::uint32_t v) { *o++ = static_cast<char>(v & 0xFFu); };
    // Two sextets make one byte, three make two; a group of one carries no whole byte.
    const auto flush = [&] {
        // Two sextets hold 12 bits, and shifting right by 4 keeps the top 8. Three sextets hold 18
        // bits, giving bits >> 10 and then bits >> 2, which put masks to 8 bits.
        if (count >= 2) {
            put(bits >> (6 * count - 8));
        }
        if (count == 3) {
            put(bits >> 2);
        }
        // Because of this reset, an "=" in mid-text ends the current group and decoding carries on
        // with a fresh one.
        bits = 0;
        count = 0;
    };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Between groups, four letters of the alphabet are one group.
        if (count == 0 && i + 4 <= n) {
            const int a = Value(text[i]);
            const int b = Value(text[i + 1]);
            const int c = Value(text[i + 2]);
            const int d = Value(text[i + 3]);
            // A -1 among the four sets the sign bit of the OR, so this one test checks all four.
            if ((a | b | c | d) >= 0) {
                const auto v = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
                put(v >> 16);
                put(v >> 8);
                put(v);
                i += 4;
                continue;
            }
        }
        const char ch = text[i++];
        if (ch == '=') {
            flush();
            continue;
        }
        // Characters outside the alphabet are skipped without disturbing a partial group, so
        // "QU\r\nJD" gives the same three bytes as "QUJD".
        const int v = Value(ch);
        if (v < 0) {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            put(bits >> 16);
            put(bits >> 8);
            put(bits);
            bits = 0;
            count = 0;
        }
    }
    // This closes a last group that had no padding.
    flush();
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&bytes](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out.push_back(kAlphabet[(v >> 18) & 63u]);
        out.push_back(kAlphabet[(v >> 12) & 63u]);
        out.push_back(kAlphabet[(v >> 6) & 63u]);
        out.push_back(kAlphabet[v & 63u]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // A tail of one or two bytes is padded with zero bits. One byte gives two characters plus
        // "==", two bytes give three characters plus "=".
        const std::uint32_t v = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0u);
        out.push_back(kAlphabet[(v >> 18) & 63u]);
        out.push_back(kAlphabet[(v >> 12) & 63u]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63u] : '=');
        out.push_back('=');
    }
    return out;
}

bool IsWordBase64(std::string_view text) {
    std::size_t end = text.size();
    // The count text.size() - end stops this at two "=". A third one stays and then fails the
    // alphabet test.
    while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (Value(text[i]) < 0) {
            return false;
        }
    }
    // A length that leaves one character over cannot carry a whole byte. So "QQ" and "QUJ" pass,
    // but "QUJDQ" does not.
    return end % 4 != 1;
}

}  // namespace mailkit::detail
