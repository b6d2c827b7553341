// Secrets kept out of log lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every value of a "PWD=" or "PASSWORD=" attribute (any case, braced or not) replaced
// by "***"; the rest of the text stays as it is.
std::u16string MaskConnectSecrets(std::u16string_view text);

// A driver's error text for a connect with `connectString`, fit for the log and a box:
// MaskConnectSecrets, and each password of the string hidden in every form the drivers
// make of it (odbc::PasswordForms) where what a server sent quotes it
// (txt::HideSecretWords): a server that quotes the password back in its refusal. The
// driver's own sentences stay whole: for PostgreSQL the server's part starts at its first
// message (PostgresServerMessageStart), the SQLite driver has no server, and the text of
// any other driver is taken whole as the server's.
std::u16string MaskTargetError(std::u16string_view text, std::u16string_view connectString);

// Where libpq's text gives the first message of a PostgreSQL server: libpq puts each under
// its label, the severity ("FATAL:  ", "ERROR:  ") or "DETAIL:  ", a colon and two
// blanks; its own sentences ("connection to server at ... failed: Connection refused",
// "could not translate host name") have none. npos when the server sent no message.
std::size_t PostgresServerMessageStart(std::u16string_view text);

class CAppState;
// WriteLog with the secrets masked.
void WriteMaskedLog(CAppState& state, std::u16string_view text);
