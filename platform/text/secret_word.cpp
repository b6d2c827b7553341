#include "platform/text/secret_word.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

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

bool IsQuote(char16_t c) {
    return c == u'"' || c == u'\'';
}

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0;
}

// Signs that join two words into one ("." in "127.0.0.1", "-" in "e-mail", "'" in "it's").
bool JoinsWords(char16_t c) {
    return c == u'.' || c == u'-' || c == u'_' || c == u'\'';
}

// Whether `c`, beside an occurrence, ends the word there: a blank, or a sign other than one
// that joins two words (":" in "pass:pw", "/" and "=" end a word); `farSide` is the
// character on its other side (0 at the text's end).
bool EndsWord(char16_t c, char16_t farSide) {
    return IsBlank(c) ||
           (!IsWordUnit(c) && (!JoinsWords(c) || farSide == 0 || !IsWordUnit(farSide)));
}

// Whether `form` at [at, end) of `text` is an occurrence to hide.
bool Hidden(std::u16string_view text, std::u16string_view form, std::size_t at, std::size_t end) {
    const bool atStart = at == 0;
    const bool atEnd = end == text.size();
    if (!atStart && !atEnd && IsQuote(text[at - 1]) && text[end] == text[at - 1]) {
        return true;  // whole between a pair of quotes
    }
    if (form.size() >= kMinHiddenSecretLength) {
        return true;  // wherever it stands, inside a word too
    }
    if (std::none_of(form.begin(), form.end(), IsWordUnit)) {
        // Signs alone: between blanks or quotes, the text's ends counted as blanks.
        const auto bound = [](char16_t c) { return IsBlank(c) || IsQuote(c); };
        return (atStart || bound(text[at - 1])) && (atEnd || bound(text[end]));
    }
    const char16_t beforeFar = at >= 2 ? text[at - 2] : char16_t{0};
    const char16_t afterFar = end + 1 < text.size() ? text[end + 1] : char16_t{0};
    return (atStart || EndsWord(text[at - 1], beforeFar)) &&
           (atEnd || EndsWord(text[end], afterFar));
}

// `text` with each occurrence of `form` to hide replaced by "****".
std::u16string HideForm(std::u16string_view text, std::u16string_view form) {
    std::u16string out;
    std::size_t copied = 0;
    std::size_t at = text.find(form);
    while (at != std::u16string_view::npos) {
        const std::size_t end = at + form.size();
        if (!Hidden(text, form, at, end)) {
            at = text.find(form, at + 1);
            continue;
        }
        out.append(text.substr(copied, at - copied));
        out += u"****";
        copied = end;
        at = text.find(form, end);
    }
    out.append(text.substr(copied));
    return out;
}

// The inside of a quoted string in `quote` that carries `secret`: `quote` and '\' escaped
// by '\'.
std::u16string QuotedForm(std::u16string_view secret, char16_t quote) {
    std::u16string quoted;
    quoted.reserve(secret.size() + 4);
    for (const char16_t c : secret) {
        if (c == quote || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted;
}

void AddForm(std::vector<std::u16string>& forms, std::u16string form) {
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) {
        forms.push_back(std::move(form));
    }
}

// Each secret as it is and in both quoted forms, the longest first.
std::vector<std::u16string> FormsOf(const std::vector<std::u16string>& secrets) {
    std::vector<std::u16string> forms;
    for (const std::u16string& secret : secrets) {
        AddForm(forms, secret);
        AddForm(forms, QuotedForm(secret, u'"'));
        AddForm(forms, QuotedForm(secret, u'\''));
    }
    std::stable_sort(forms.begin(), forms.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return forms;
}

}  // namespace

std::u16string HideSecretWords(std::u16string_view text,
                               const std::vector<std::u16string>& secrets) {
    std::u16string hidden(text);
    for (const std::u16string& form : FormsOf(secrets)) {
        hidden = HideForm(hidden, form);
    }
    return hidden;
}

std::u16string HideSecretWord(std::u16string_view text, std::u16string_view secret) {
    return HideSecretWords(text, {std::u16string(secret)});
}

std::string HideSecretWord(std::string_view text, std::string_view secret) {
    const std::vector<std::u16string> forms = FormsOf({FromUtf8(secret)});
    const bool present = std::any_of(forms.begin(), forms.end(), [&](const std::u16string& f) {
        return text.find(ToUtf8(f)) != std::string_view::npos;
    });
    if (!present) {
        return std::string(text);
    }
    return ToUtf8(HideSecretWord(FromUtf8(text), FromUtf8(secret)));
}

}  // namespace txt
