#include "platform/text/secret_word.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/utf.h"

namespace txt {
namespace {

// Letters and digits of any script (Unicode classes of glibc's C.UTF-8), and "_".
bool IsWordUnit(char16_t c) {
    if (c < 0x80) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
               c == u'_';
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        return true;  // beyond the BMP: taken as a letter
    }
    static const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return unicode == locale_t{} || ::iswalnum_l(static_cast<wint_t>(c), unicode) != 0;
}

// `text` with each whole-word occurrence of `word` replaced by "****".
std::u16string HideWord(std::u16string_view text, std::u16string_view word) {
    const bool boundFront = IsWordUnit(word.front());
    const bool boundBack = IsWordUnit(word.back());
    std::u16string out;
    std::size_t copied = 0;
    std::size_t at = text.find(word);
    while (at != std::u16string_view::npos) {
        const std::size_t end = at + word.size();
        const bool whole = (!boundFront || at == 0 || !IsWordUnit(text[at - 1])) &&
                           (!boundBack || end == text.size() || !IsWordUnit(text[end]));
        if (!whole) {
            at = text.find(word, at + 1);
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += u"****";
        copied = end;
        at = text.find(word, end);
    }
    out.append(text.substr(copied));
    return out;
}

// The inside of the quoted string that carries `secret`: '"' and '\' escaped by '\'.
std::u16string QuotedForm(std::u16string_view secret) {
    std::u16string quoted;
    quoted.reserve(secret.size() + 4);
    for (const char16_t c : secret) {
        if (c == u'"' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted;
}

}  // namespace

std::u16string HideSecretWord(std::u16string_view text, std::u16string_view secret) {
    if (secret.size() < kMinHiddenSecretLength) {
        return std::u16string(text);
    }
    // The longer quoted form first: the plain secret may stand inside it.
    const std::u16string quoted = QuotedForm(secret);
    if (quoted.size() == secret.size()) {
        return HideWord(text, secret);
    }
    return HideWord(HideWord(text, quoted), secret);
}

std::string HideSecretWord(std::string_view text, std::string_view secret) {
    const std::u16string s = FromUtf8(secret);
    if (s.size() < kMinHiddenSecretLength ||
        (text.find(secret) == std::string_view::npos &&
         text.find(ToUtf8(QuotedForm(s))) == std::string_view::npos)) {
        return std::string(text);
    }
    return ToUtf8(HideSecretWord(FromUtf8(text), s));
}

}  // namespace txt
