/*
 * Converts a text to and from its stored byte form, writing each UTF-16 unit low byte first.
 */
#include "core/config/blob_text.h"

#include "platform/text/text.h"

void WriteBlobText(std::u16string text, ByteArray& bytes) {
    text = txt::Trim(text);
    if (text.empty()) {
        text = kEmptyBlobMarker;
    }
    // The trim on reading removes this blank again. The empty text becomes the marker plus this
    // blank: 10 units, or 20 bytes.
    text.push_back(u' ');
    bytes.resize(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

std::u16string ReadBlobText(const ByteArray& bytes) {
    // An odd size drops its last byte: 5 bytes give 2 units.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    text = txt::Trim(text);
    if (text == kEmptyBlobMarker) {
        text.clear();
    }
    return text;
}
