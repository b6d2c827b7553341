// A password kept out of an error text that quotes a server's reply. The password is
// hidden in each form a server may show it in: as it is, and as the inside of a quoted
// string in double or in single quotes ('"' or "'", and '\', escaped by '\').
//
// A long form (8 UTF-16 units or more) is hidden wherever it stands, also inside a word
// that a server glued it into. A short form is hidden where it stands whole: between a
// pair of quotes, or as a word of its own (beside it a blank, the text's end, or a sign
// such as ")" or "." that joins it to no other letter or digit); one without any letter
// or digit where blanks, quotes or the text's ends stand on both sides. A short form
// inside other words or signs stays ("e" in "e-mail", "1" in "127.0.0.1", "-" in "--"):
// hiding every occurrence of a short password cut the text apart and showed by the gaps
// what the password was.
//
// Only a text a server or driver sent is given here, never a sentence of the program's
// own: a password that is a word of that sentence ("host", "at") left a gap that showed
// it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace txt {

// Forms this long (in UTF-16 code units) are hidden wherever they stand.
inline constexpr std::size_t kMinHiddenSecretLength = 8;

// `text` with each occurrence of `secret` as above replaced by "****".
std::u16string HideSecretWord(std::u16string_view text, std::u16string_view secret);
// The same for UTF-8 text; text without the password is returned byte for byte.
std::string HideSecretWord(std::string_view text, std::string_view secret);

// Several secrets (the forms a driver makes of one password) at once, the longest form
// first so that a shorter one inside it cannot leave part of it behind.
std::u16string HideSecretWords(std::u16string_view text,
                               const std::vector<std::u16string>& secrets);

}  // namespace txt
