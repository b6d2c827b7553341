#include "platform/mailkit/html_to_text.h"

#include "platform/text/utf.h"

namespace mailkit {

std::u16string HtmlToText(std::u16string_view html, const HtmlToTextOptions& /*options*/) {
    return std::u16string(html);
}

}  // namespace mailkit
