// Secrets kept out of log lines.
#pragma once

#include <string>
#include <string_view>

// Every value of a "PWD=" or "PASSWORD=" attribute (any case, braced or not) replaced
// by "***"; the rest of the text stays as it is.
std::u16string MaskConnectSecrets(std::u16string_view text);

class CAppState;
// WriteLog with the secrets masked.
void WriteMaskedLog(CAppState& state, std::u16string_view text);
