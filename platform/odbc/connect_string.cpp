#include "platform/odbc/connect_string.h"

#include "platform/text/text.h"

namespace odbc {

std::vector<std::pair<std::u16string, std::u16string>> ConnectStringPairs(std::u16string_view s) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t eq = s.find(u'=', i);
        const std::size_t semi = s.find(u';', i);
        if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
            // A part without "=": kept as a keyword of its own.
            const std::size_t end = semi == std::u16string_view::npos ? s.size() : semi;
            if (end > i) {
                pairs.emplace_back(txt::Trim(s.substr(i, end - i)), u"");
            }
            i = end + 1;
            continue;
        }
        std::u16string key = txt::Trim(s.substr(i, eq - i));
        std::size_t v = eq + 1;
        std::u16string value;
        if (v < s.size() && s[v] == u'{') {
            const std::size_t close = s.find(u'}', v + 1);
            const std::size_t end = close == std::u16string_view::npos ? s.size() : close;
            value = std::u16string(s.substr(v + 1, end - v - 1));
            v = end + 1;
            const std::size_t next = s.find(u';', v);
            i = next == std::u16string_view::npos ? s.size() : next + 1;
        } else {
            const std::size_t end = semi == std::u16string_view::npos ? s.size() : semi;
            value = std::u16string(s.substr(v, end - v));
            i = end + 1;
        }
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::optional<std::u16string> FirstConnectValue(std::u16string_view connectString,
                                                std::u16string_view keyword) {
    const std::u16string wanted = txt::ToUpper(keyword);
    for (auto& [key, value] : ConnectStringPairs(connectString)) {
        if (txt::ToUpper(key) == wanted) {
            return std::move(value);
        }
    }
    return std::nullopt;
}

}  // namespace odbc
