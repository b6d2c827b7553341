/*
 * Fuzzes the library's lenient base64 decoder against a plain character-by-character reference.
 * Each of 100000 rounds encodes random bytes, inserts stray line breaks, padding, spaces, symbols,
 * non-ASCII bytes and NUL at random spots, and then requires both decoders to agree. The fixed
 * seed makes any failure reproducible.
 */
#include "platform/mailkit/mime_base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// The lenient decoding one character at a time: "=" ends a group, other characters
// outside the alphabet are skipped.
std::string DecodeOneByOne(std::string_view text) {
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    // A partial group at "=" or at the end yields one byte for 2 characters, two bytes for 3
    // characters, and nothing for 1. For "QQ", the bits are 16<<6|16 = 1040, the shift is 6*2-8 =
    // 4, and the output byte is 65.
    const auto flush = [&] {
        if (count >= 2) {
            out.push_back(static_cast<char>((bits >> (6 * count - 8)) & 0xFFu));
        }
        if (count == 3) {
            out.push_back(static_cast<char>((bits >> 2) & 0xFFu));
        }
        bits = 0;
        count = 0;
    };
    for (const char c : text) {
        if (c == '=') {
            flush();
            continue;
        }
        const std::size_t v = alphabet.find(c);
        if (v == std::string_view::npos || c == '\0') {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        // Four characters carry 24 bits, which are emitted as three bytes, high byte first.
        if (++count == 4) {
            out.push_back(static_cast<char>((bits >> 16) & 0xFFu));
            out.push_back(static_cast<char>((bits >> 8) & 0xFFu));
            out.push_back(static_cast<char>(bits & 0xFFu));
            bits = 0;
            count = 0;
        }
    }
    flush();
    return out;
}

TEST(MimeBase64, LenientDecodingSameAsOneCharacterAtATime) {
    // Encoded data with line breaks, stray characters and padding in odd places.
    std::mt19937 random(11);
    const std::string extra[] = {"\r\n", "=", "==", " ", "*", "\xC3\xA4", std::string(1, '\0')};
    for (int round = 0; round < 100000; ++round) {
        std::string bytes;
        for (std::size_t k = random() % 40; k > 0; --k) {
            bytes += static_cast<char>(random() % 256);
        }
        std::string text = mailkit::detail::EncodeBase64(bytes);
        // Insertions happen only after the text is non-empty, so an empty input stays empty and
        // the insert position is always between 0 and the text's size.
        for (std::size_t k = random() % 5; k > 0 && !text.empty(); --k) {
            text.insert(random() % (text.size() + 1), extra[random() % std::size(extra)]);
        }
        ASSERT_EQ(mailkit::detail::DecodeBase64Lenient(text), DecodeOneByOne(text)) << text;
    }
}

}  // namespace
