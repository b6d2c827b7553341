// The password of a connect string as the drivers read and send it, and a password
// written so that every driver reads it back unchanged.
//
// psqlODBC takes the last PWD or PASSWORD (any letter case); a braced value loses its
// braces and reads "}}" as "}", an unbraced one is decoded: "+" becomes a blank and "%XY"
// the byte XY. A braced value ends at a "}" followed by ";" or the end (a lone "}"
// elsewhere refuses the string), except that a braced value with no ";" after it is read
// up to the end: "...;PWD={Secret}Pass99}" sends "Secret}Pass99". The driver manager ends
// a braced value at its first single "}".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace odbc {

// psqlODBC's decoding of an unbraced password value (on its UTF-8 bytes; an escape
// without two hexadecimal digits makes the byte its arithmetic gives, and a zero byte
// ends the password).
std::u16string PsqlDecodedPassword(std::u16string_view value);

// Every form of every PWD or PASSWORD value of `connectString`, as the driver manager and
// as psqlODBC split the string: as written, without its braces ("}}" read as "}"), and,
// unbraced, as psqlODBC decodes it. No empty forms, none twice.
std::vector<std::u16string> PasswordForms(std::u16string_view connectString);

// `password` as the value of PWD: in braces, each "}" doubled, when unbraced a driver
// would read it otherwise (";", "=", "+", "%", "{" or "}" in it, a blank at either end);
// as it is otherwise.
std::u16string PasswordConnectValue(std::u16string_view password);

}  // namespace odbc
