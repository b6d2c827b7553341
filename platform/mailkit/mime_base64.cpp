#include "platform/mailkit/mime_base64.h"

#include <array>
#include <cstdint>

namespace mailkit::detail {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
}

constexpr std::array<std::int8_t, 256> kValue = MakeTable();

int Value(char c) {
    return kValue[static_cast<unsigned char>(c)];
}

}  // namespace

std::string DecodeBase64Lenient(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t bits = 0;
    int count = 0;  // sextets in the current group
    // Two sextets make one byte, three make two; a group of one carries no whole byte.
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
        const int v = Value(c);
        if (v < 0) {
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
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
    while (end > 0 && text.size() - end < 2 && text[end - 1] == '=') {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        if (Value(text[i]) < 0) {
            return false;
        }
    }
    return end % 4 != 1;
}

}  // namespace mailkit::detail
