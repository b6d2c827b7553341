// One short line from the mail kit's error log, for log lines and message boxes. What
// happened (host not found, connection refused, no answer in time, authentication
// failed) is said in the UI language.
#pragma once

#include <string>
#include <string_view>

std::u16string SimplifyPop3Error(std::u16string_view kitError);
std::u16string SimplifyImapError(std::u16string_view kitError);
