/*
 * Converts a clear text into its stored form and back. Encrypting quoted-printable-encodes the
 * UTF-16LE bytes, widens that ASCII into UTF-16LE bytes again, AES-encrypts them to base64 and
 * widens the base64 into a text. Decrypting runs the same steps backwards, and both derive the key
 * from MakeKeyText of the passphrase.
 */
#include "core/config/enciphered_text.h"

#include "core/state/app_state.h"
#include "platform/mailkit/aes_crypt.h"
#include "platform/mailkit/quoted_printable.h"
#include "platform/text/utf.h"

namespace {

// Widens each byte to one char16_t without decoding, so ASCII comes through unchanged.
std::u16string AsciiToText(std::string_view ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

std::optional<std::string> TextToAscii(std::u16string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        // A single character at 0x80 or above rejects the whole text, and DecryptText then returns
        // the empty text.
        if (c >= 0x80) {
            return std::nullopt;
        }
        ascii += static_cast<char>(c);
    }
    return ascii;
}

}  // namespace

std::u16string MakeKeyText(std::u16string_view passphrase) {
    std::u16string key(passphrase.rbegin(), passphrase.rend());
    // A passphrase of six to nine characters appends fewer than five characters; for example,
    // seven characters give 7 + 2 = 9. Five or fewer append nothing.
    if (key.size() > 5) {
        key += key.substr(5, 5);
    }
    return key;
}

std::optional<std::u16string> EncryptText(std::u16string text, std::u16string_view passphrase) {
    if (text.empty()) {
        return std::u16string();
    }
    const auto key = mailkit::DeriveAesKey(MakeKeyText(passphrase));
    if (!key) {
        return std::nullopt;
    }
    const std::string qp = mailkit::QuotedPrintableEncode(txt::ToUtf16LeBytes(text));
    const auto sealed = mailkit::EncryptToBase64(txt::ToUtf16LeBytes(AsciiToText(qp)), *key);
    if (!sealed) {
        return std::nullopt;
    }
    return AsciiToText(*sealed);
}

std::optional<std::u16string> EncryptText(std::u16string text) {
    return EncryptText(std::move(text), AppState().cryptPassphrase);
}

std::u16string DecryptText(std::u16string text, std::u16string_view passphrase) {
    if (text.empty()) {
        return {};
    }
    const auto sealed = TextToAscii(text);
    // A text that is not ASCII, a key that cannot be derived and a failed decryption all give the
    // empty text, the same result as an empty input.
    const auto key = mailkit::DeriveAesKey(MakeKeyText(passphrase));
    if (!sealed || !key) {
        return {};
    }
    const auto plain = mailkit::DecryptFromBase64(*sealed, *key);
    if (!plain) {
        return {};
    }
    const auto qp = TextToAscii(txt::FromUtf16LeBytes(*plain));
    if (!qp) {
        return {};
    }
    return txt::FromUtf16LeBytes(mailkit::QuotedPrintableDecode(*qp));
}

std::u16string DecryptText(std::u16string text) {
    return DecryptText(std::move(text), AppState().cryptPassphrase);
}
