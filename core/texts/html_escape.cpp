/*
 * Escapes "&" before "<" and ">", so the "&" of each new entity is not escaped again.
 */
#include "core/texts/html_escape.h"

#include "platform/text/text.h"

std::u16string HtmlEscape(std::u16string_view text) {
    std::u16string s(text);
    txt::Replace(s, u"&", u"&amp;");
    txt::Replace(s, u"<", u"&lt;");
    txt::Replace(s, u">", u"&gt;");
    return s;
}
