// One short line from the mail kit's error log, for log lines and message boxes. What
// happened (host not found, connection refused, no answer in time, authentication
// failed) is said in the UI language.
#pragma once

#include <string>
#include <string_view>

std::u16string SimplifyPop3Error(std::u16string_view kitError);
std::u16string SimplifyImapError(std::u16string_view kitError);

// A last guard for a server that quotes the password back in its reply: `text` with each
// whole-word occurrence of a password long enough not to occur by chance replaced by
// "****" (txt::HideSecretWord); shorter passwords leave the text as it is.
std::u16string HideSecret(std::u16string_view text, std::u16string_view secret);
