// A password kept out of an error text that quotes a server's reply. Only a password long
// enough not to be an ordinary word or number of such a text ("on", "Port", "993",
// "failed") is hidden, and only where it stands as a whole word: hiding every occurrence
// of a short one cut the text apart and showed by the gaps what the password was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace txt {

// Shorter passwords (in UTF-16 code units) are left alone.
inline constexpr std::size_t kMinHiddenSecretLength = 8;

// `text` with each whole-word occurrence of `secret` replaced by "****", and each of its
// quoted-string form too (every '"' and '\' preceded by '\', as an IMAP LOGIN sends it), so
// that a server echoing the command shows nothing of it. A word is bounded by the text's
// ends or by characters other than letters, digits and "_"; an edge that is no such
// character needs no bound.
std::u16string HideSecretWord(std::u16string_view text, std::u16string_view secret);
// The same for UTF-8 text.
std::string HideSecretWord(std::string_view text, std::string_view secret);

}  // namespace txt
