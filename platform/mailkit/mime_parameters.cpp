/*
 * Extracts one parameter from a raw Content-Type or Content-Disposition value. ReadParameters
 * splits the field into pairs of lowercase attribute and unquoted value. HeaderParameter keeps the
 * attributes that start with the wanted name and sorts them into a plain value, a "name*" value
 * and numbered sections. Sections take priority over the extended value, and the extended value
 * over the plain one. Extended text is percent-decoded and passed to DecodeCharset with the
 * charset from SplitCharset; plain text goes to DecodeHeaderText.
 */
#include "platform/mailkit/mime_parameters.h"

#include <charconv>
#include <map>
#include <vector>

#include "platform/mailkit/encoded_words.h"
#include "platform/mailkit/mime_charset.h"

namespace mailkit::detail {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Lowercases ASCII only, so attribute matching ignores case as long as callers pass lowercase
// names.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct Parameter {
    std::string attribute;  // lower case
    std::string value;      // unquoted
};

// Reads the parameter list after the field's first ";". Quoted values keep everything up to
// their closing quote (backslash escapes undone); other values run to the next ";".
std::vector<Parameter> ReadParameters(std::string_view s) {
    // Example: `attachment; filename="a b.txt"; size=12` gives (filename, a b.txt) and (size, 12).
    std::vector<Parameter> out;
    // Text before the first ";" is the field's main value and is never read as a parameter. With
    // no ";" at all the list is empty.
    std::size_t i = s.find(';');
    while (i != std::string_view::npos && i < s.size()) {
        ++i;  // past ";"
        const std::size_t eq = s.find_first_of("=;", i);
        // A segment with no "=" before the next ";" is skipped: i lands on that ";", and the ++ at
        // the top of the loop steps past it. At the end of the text, i becomes npos and the loop
        // stops.
        if (eq == std::string_view::npos || s[eq] == ';') {
            i = eq;
            continue;
        }
        Parameter p;
        p.attribute = Lower(Trim(s.substr(i, eq - i)));
        i = eq + 1;
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        if (i < s.size() && s[i] == '"') {
            ++i;
            // A quote that is never closed takes the rest of the field as its value.
            while (i < s.size() && s[i] != '"') {
                // A backslash makes the next character literal, so \" stays inside the value.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    ++i;
                }
                p.value.push_back(s[i]);
                ++i;
            }
            // Anything between the closing quote and the next ";" is dropped.
            i = s.find(';', i);
        } else {
            const std::size_t end = s.find(';', i);
            // When end is npos, it is used as the length and takes the rest of the text.
            p.value = std::string(Trim(s.substr(i, end == std::string_view::npos ? end : end - i)));
            i = end;
        }
        out.push_back(std::move(p));
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
        // OR-ing with 0x20 folds upper-case hex letters to lower case before the offset is taken.
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

std::string PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded, and anything else is kept as written.
        // So "a%20b" gives "a b", while "50%" and "%zz" stay unchanged.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "charset'language'text" of an extended value: the charset, and the text after it.
std::pair<std::string, std::string_view> SplitCharset(std::string_view value) {
    // With fewer than two quotes there is no charset. The empty charset then takes DecodeCharset's
    // undeclared path. Example: "utf-8'en'a%20b" gives "utf-8" and "a%20b", and the language is
    // dropped.
    const std::size_t q1 = value.find('\'');
    const std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('\'', q1 + 1);
    if (q2 == std::string_view::npos) {
        return {std::string(), value};
    }
    return {std::string(value.substr(0, q1)), value.substr(q2 + 1)};
}

struct Section {
    bool extended = false;
    std::string value;
};

}  // namespace

std::optional<std::u16string> HeaderParameter(std::string_view rawValue, std::string_view name) {
    std::optional<std::string> plain;
    std::optional<std::string> extended;
    std::map<unsigned, Section> sections;
    for (auto& p : ReadParameters(rawValue)) {
        const std::string_view a = p.attribute;
        // The attribute only has to start with the name; the remainder decides the kind. Looking
        // up "name" matches "name", "name*" and "name*0*", while "names" leaves "s", which no
        // branch accepts.
        if (a.substr(0, name.size()) != name) {
            continue;
        }
        const std::string_view rest = a.substr(name.size());
        if (rest.empty()) {
            // For repeated attributes, the first of each kind is kept. try_emplace does the same
            // for a repeated section number.
            if (!plain) {
                plain = std::move(p.value);
            }
        } else if (rest == "*") {
            if (!extended) {
                extended = std::move(p.value);
            }
        } else if (rest.front() == '*') {
            // A trailing "*" marks an extended, percent-encoded section. "*0*" gives digits "0"
            // with star set, and "*1" gives "1" without it.
            const bool star = rest.back() == '*';
            const std::string_view digits = rest.substr(1, rest.size() - 1 - (star ? 1 : 0));
            unsigned number = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // A section number that is empty, not numeric or only partly numeric, as in "**" or
            // "*1x", causes the parameter to be ignored.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
                continue;
            }
            sections.try_emplace(number, Section{star, std::move(p.value)});
        }
    }
    // The map yields sections in numeric order, whatever their order in the field, and gaps are
    // not filled. Example: filename*1="b.txt"; filename*0*=utf-8''a%20 joins "a " and "b.txt" into
    // "a b.txt", decoded as UTF-8.
    if (!sections.empty()) {
        std::string charset;
        std::string bytes;
        for (const auto& [number, section] : sections) {
            std::string_view value = section.value;
            if (section.extended) {
                // Only an extended section 0 carries a charset. If section 0 is plain or missing,
                // the charset stays empty.
                if (number == 0) {
                    auto split = SplitCharset(value);
                    charset = std::move(split.first);
                    value = split.second;
                }
                bytes += PercentDecode(value);
            } else {
                // Plain sections are appended as written, with no percent or RFC 2047 decoding.
                bytes += value;
            }
        }
        return DecodeCharset(bytes, charset);
    }
    if (extended) {
        const auto [charset, value] = SplitCharset(*extended);
        return DecodeCharset(PercentDecode(value), charset);
    }
    if (plain) {
        return DecodeHeaderText(*plain);
    }
    return std::nullopt;
}

}  // namespace mailkit::detail
