// Symmetric encryption of short secrets: AES-256-GCM with a random 96-bit nonce per
// call, stored as base64 of nonce + ciphertext + 128-bit tag. The key comes from a key
// text through PBKDF2-HMAC-SHA256.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mailkit {

using AesKey = std::array<std::uint8_t, 32>;

// The key of a key text (its UTF-8 bytes); the same text always gives the same key.
// Nothing when the derivation fails.
std::optional<AesKey> DeriveAesKey(std::u16string_view keyText);

// Base64 of nonce + ciphertext + tag; nothing when encryption fails.
std::optional<std::string> EncryptToBase64(std::string_view plain, const AesKey& key);

// The plain bytes; nothing when the text is not strict base64, too short, was made
// with another key, or was changed (the tag does not match).
std::optional<std::string> DecryptFromBase64(std::string_view base64, const AesKey& key);

}  // namespace mailkit
