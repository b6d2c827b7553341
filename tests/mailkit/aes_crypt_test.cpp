/*
 * Checks the AES helpers. DeriveAesKey must give the same key for the same text and a different
 * key for a one-letter change. EncryptToBase64 must give a different base64 result each time, and
 * DecryptFromBase64 must restore the plaintext. It must return nullopt for malformed, altered,
 * cut-short or wrong-key input.
 */
#include "platform/mailkit/aes_crypt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mailkit::DecryptFromBase64;
using mailkit::DeriveAesKey;
using mailkit::EncryptToBase64;

TEST(AesCrypt, KeyDerivationIsStableAndKeyed) {
    const auto a = DeriveAesKey(u"key text");
    const auto b = DeriveAesKey(u"key text");
    const auto c = DeriveAesKey(u"key texu");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    EXPECT_NE(*a, *c);
}

TEST(AesCrypt, RoundTripWithFreshNonces) {
    const auto key = DeriveAesKey(u"k");
    ASSERT_TRUE(key);
    // Covers an empty plaintext, one byte, and a large run of zero bytes.
    for (const std::string& plain : {std::string(), std::string("x"), std::string(100000, '\0')}) {
        SCOPED_TRACE(plain.size());
        const auto one = EncryptToBase64(plain, *key);
        const auto two = EncryptToBase64(plain, *key);
        ASSERT_TRUE(one && two);
        // Two encryptions of the same plaintext must differ.
        EXPECT_NE(*one, *two) << "equal plaintexts must not give equal ciphertexts";
        EXPECT_EQ(one->find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(DecryptFromBase64(*one, *key), plain);
        EXPECT_EQ(DecryptFromBase64(*two, *key), plain);
    }
}

TEST(AesCrypt, RefusesDamagedOrForeignInput) {
    const auto key = DeriveAesKey(u"k");
    const auto other = DeriveAesKey(u"other");
    ASSERT_TRUE(key && other);
    const std::string sealed = *EncryptToBase64("secret", *key);
    std::string flipped = sealed;
    // Swapping between 'A' and 'B' always changes the character and keeps it valid base64.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not base64", "not base64!"},
        {"length not a multiple of 4", sealed.substr(1)},
        {"shorter than nonce and tag", "QUJD"},
        {"one character changed", flipped},
        {"cut short", sealed.substr(0, sealed.size() - 4)},
        {"padding inside", "QQ==QUJD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecryptFromBase64(c.text, *key), std::nullopt);
    }
    // A text sealed with one key must not open with another.
    EXPECT_EQ(DecryptFromBase64(sealed, *other), std::nullopt) << "foreign key";
}

}  // namespace
