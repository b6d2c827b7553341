#include "platform/odbc/connect_password.h"

#include <algorithm>
#include <optional>

#include "platform/odbc/connect_string.h"
#include "platform/text/text.h"
#include "platform/text/utf.h"

namespace odbc {
namespace {

// One hexadecimal digit as psqlODBC reads it: any other character counts from "0".
int HexDigit(char c) {
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return c - '0';
}

bool IsPasswordKey(std::u16string_view key) {
    const std::u16string upper = txt::ToUpper(key);
    return upper == u"PWD" || upper == u"PASSWORD";
}

void AddForm(std::vector<std::u16string>& forms, std::u16string form) {
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) {
        forms.push_back(std::move(form));
    }
}

// The value of a braced pair as psqlODBC takes it, from the "{" at `v`: the rest of the
// string when no ";" follows; else the part up to ";" when its first "}" ends it; else up
// to the first "}" (past "}}" and ";") that is followed by ";" or the end. `next` is where
// the next pair starts; nothing when psqlODBC refuses the string.
std::optional<std::u16string_view> PsqlBracedValue(std::u16string_view s, std::size_t v,
                                                   std::size_t& next) {
    const std::size_t semi = s.find(u';', v);
    if (semi == std::u16string_view::npos) {
        next = s.size();
        return s.substr(v);
    }
    if (s.find(u'}', v) == semi - 1) {
        next = semi + 1;
        return s.substr(v, semi - v);
    }
    std::size_t from = v;
    for (;;) {
        const std::size_t close = s.find(u'}', from);
        if (close == std::u16string_view::npos) {
            return std::nullopt;
        }
        if (close + 1 < s.size() && s[close + 1] == u'}') {
            from = close + 2;
            if (from >= s.size()) {
                next = s.size();
                return s.substr(v);
            }
            continue;
        }
        if (close + 1 == s.size() || s[close + 1] == u';') {
            next = close + 2;
            return s.substr(v, close + 1 - v);
        }
        return std::nullopt;
    }
}

struct PsqlPair {
    std::u16string_view key;
    std::u16string_view value;  // braces kept
};

// The pairs as psqlODBC splits the string; nothing when it refuses the string.
std::optional<std::vector<PsqlPair>> PsqlPairs(std::u16string_view s) {
    std::vector<PsqlPair> pairs;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == u';') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(s.find(u';', i), s.size());
        const std::size_t eq = s.substr(i, end - i).find(u'=');
        if (eq == std::u16string_view::npos) {
            i = end + 1;
            continue;
        }
        const std::u16string_view key = s.substr(i, eq);
        const std::size_t v = i + eq + 1;
        if (v < s.size() && s[v] == u'{') {
            std::size_t next = 0;
            const auto value = PsqlBracedValue(s, v, next);
            if (!value) {
                return std::nullopt;
            }
            pairs.push_back({key, *value});
            i = next;
        } else {
            pairs.push_back({key, s.substr(v, end - v)});
            i = end + 1;
        }
    }
    return pairs;
}

// psqlODBC's password from a value as it split it: a value in braces loses them and reads
// "}}" as "}" (a lone "}" stays); any other value is decoded.
std::u16string PsqlPassword(std::u16string_view value) {
    if (value.size() < 2 || value.front() != u'{' || value.back() != u'}') {
        return PsqlDecodedPassword(value);
    }
    std::u16string password;
    const std::size_t last = value.size() - 1;
    for (std::size_t i = 1; i < last; ++i) {
        if (value[i] == u'}' && value[i + 1] == u'}') {
            ++i;
        }
        password += value[i];
    }
    return password;
}

}  // namespace

std::u16string PsqlDecodedPassword(std::u16string_view value) {
    const std::string in = txt::ToUtf8(value);
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            c = static_cast<char>(HexDigit(at(i + 1)) * 16 + HexDigit(at(i + 2)));
            i += 2;
        }
        if (c == '\0') {
            break;
        }
        out += c;
    }
    return txt::FromUtf8(out);
}

std::vector<std::u16string> PasswordForms(std::u16string_view connectString) {
    std::vector<std::u16string> forms;
    for (const ConnectPair& pair : ReadConnectString(connectString)) {
        if (!IsPasswordKey(pair.key)) {
            continue;
        }
        AddForm(forms, pair.written);
        if (pair.braced) {
            AddForm(forms, pair.value);
            // The text between the braces as written ("}}" kept).
            if (pair.written.size() >= 2 && pair.written.back() == u'}') {
                AddForm(forms, pair.written.substr(1, pair.written.size() - 2));
            }
        } else {
            AddForm(forms, PsqlDecodedPassword(pair.value));
        }
    }
    // psqlODBC reads a braced value that ends the string up to its end, a lone "}" in it
    // included.
    for (const PsqlPair& pair : PsqlPairs(connectString).value_or(std::vector<PsqlPair>{})) {
        if (!IsPasswordKey(txt::Trim(pair.key))) {
            continue;
        }
        AddForm(forms, std::u16string(pair.value));
        AddForm(forms, PsqlPassword(pair.value));
        if (pair.value.size() >= 2 && pair.value.front() == u'{' && pair.value.back() == u'}') {
            AddForm(forms, std::u16string(pair.value.substr(1, pair.value.size() - 2)));
        }
    }
    return forms;
}

std::u16string PasswordConnectValue(std::u16string_view password) {
    const bool braced =
        password.find_first_of(u";=+%{}") != std::u16string_view::npos ||
        (!password.empty() && (txt::IsSpace(password.front()) || txt::IsSpace(password.back())));
    if (!braced) {
        return std::u16string(password);
    }
    std::u16string value = u"{";
    for (const char16_t c : password) {
        value += c;
        if (c == u'}') {
            value += u'}';
        }
    }
    return value + u"}";
}

}  // namespace odbc
