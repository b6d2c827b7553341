// Credentials and connect strings as the configuration database stores them: the
// quoted-printable text of the UTF-16LE bytes, as UTF-16LE bytes, AES-encrypted, base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The default passphrase (38 printable ASCII characters); config.ini may set another.
inline constexpr char16_t kBuiltInPassphrase[] = u"PO.g]V3dB7]@T(dWrD|F3Z)s3Kg,cM3@q6@):+";

// The key text of a passphrase: the passphrase reversed, then the reversed text's
// characters 5 to 9 appended (43 characters for a 38-character passphrase).
std::u16string MakeKeyText(std::u16string_view passphrase);

// The enciphered text; the empty text for the empty text; nothing when encryption
// failed (the caller must not store anything then).
std::optional<std::u16string> EncryptText(std::u16string text, std::u16string_view passphrase);
// With the passphrase of the process's state.
std::optional<std::u16string> EncryptText(std::u16string text);

// The clear text; the empty text for the empty text and whenever deciphering fails
// (not base64, another key, a changed text).
std::u16string DecryptText(std::u16string text, std::u16string_view passphrase);
std::u16string DecryptText(std::u16string text);
