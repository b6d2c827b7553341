// Reading ODBC connect strings: "keyword=value" pairs separated by ";", a value in braces
// holding ";" or "=" as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace odbc {

// The keyword=value pairs of a connect string, braces respected; keywords as written.
std::vector<std::pair<std::u16string, std::u16string>> ConnectStringPairs(
    std::u16string_view connectString);

// The value of the first pair whose keyword is `keyword` (letter case ignored), as the
// driver manager takes DRIVER and DSN; nothing when no pair has it.
std::optional<std::u16string> FirstConnectValue(std::u16string_view connectString,
                                                std::u16string_view keyword);

}  // namespace odbc
