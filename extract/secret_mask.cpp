#include "extract/secret_mask.h"

#include <algorithm>

#include "core/texts/log_writer.h"
#include "extract/target_connect.h"
#include "platform/odbc/connect_password.h"
#include "platform/text/secret_word.h"
#include "platform/text/text.h"

namespace {

bool IsWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

// Length of a secret key ("PWD" or "PASSWORD", any case) starting at `i` and standing
// as a word of its own; 0 when there is none.
std::size_t SecretKeyAt(std::u16string_view s, std::size_t i) {
    if (i > 0 && IsWordChar(s[i - 1])) {
        return 0;
    }
    for (const std::u16string_view key : {u"PASSWORD", u"PWD"}) {
        if (i + key.size() <= s.size() && txt::ToUpper(s.substr(i, key.size())) == key &&
            (i + key.size() == s.size() || !IsWordChar(s[i + key.size()]))) {
            return key.size();
        }
    }
    return 0;
}

// Whether `c` ends a label ("]" of "[unixODBC]", a blank, a quote).
bool EndsLabel(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u']' || c == u':' ||
           c == u'"' || c == u'\'';
}

}  // namespace

std::size_t PostgresServerMessageStart(std::u16string_view text) {
    for (std::size_t at = text.find(u":  "); at != std::u16string_view::npos;
         at = text.find(u":  ", at + 1)) {
        std::size_t start = at;
        while (start > 0 && !EndsLabel(text[start - 1])) {
            --start;
        }
        if (start < at) {
            return start;
        }
    }
    return std::u16string_view::npos;
}

std::u16string MaskConnectSecrets(std::u16string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t keyLength = SecretKeyAt(s, i);
        if (keyLength == 0) {
            out += s[i++];
            continue;
        }
        std::size_t j = i + keyLength;
        while (j < s.size() && (s[j] == u' ' || s[j] == u'\t')) {
            ++j;
        }
        if (j >= s.size() || s[j] != u'=') {
            out.append(s.substr(i, keyLength));
            i += keyLength;
            continue;
        }
        ++j;
        while (j < s.size() && (s[j] == u' ' || s[j] == u'\t')) {
            ++j;
        }
        out.append(s.substr(i, j - i));
        if (j < s.size() && s[j] == u'{') {
            // A braced value ends at a "}" that is not doubled; it may hold ";".
            ++j;
            while (j < s.size()) {
                if (s[j] == u'}') {
                    if (j + 1 < s.size() && s[j + 1] == u'}') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
        }
        while (j < s.size() && s[j] != u';') {
            ++j;
        }
        out += u"***";
        i = j;
    }
    return out;
}

std::u16string MaskTargetError(std::u16string_view text, std::u16string_view connectString) {
    std::size_t from = 0;
    switch (DriverOf(connectString)) {
        case TargetDriver::Postgres:
            from = std::min(PostgresServerMessageStart(text), text.size());
            break;
        case TargetDriver::Sqlite:
            from = text.size();  // no server; the driver quotes no password
            break;
        case TargetDriver::Other:
            break;  // what came from a server cannot be told apart
    }
    // The password's forms first: masking the string's keywords may cut a form apart.
    std::u16string masked(text.substr(0, from));
    masked += txt::HideSecretWords(text.substr(from), odbc::PasswordForms(connectString));
    return MaskConnectSecrets(masked);
}

void WriteMaskedLog(CAppState& state, std::u16string_view text) {
    WriteLog(state, MaskConnectSecrets(text));
}
