// HTML to plain text: tags dropped, character entities decoded, scripts, styles and the
// document head left out, white space collapsed as a browser does, line breaks for <br>,
// block elements and table rows, <pre> text as it stands, a blank between table cells, and lines
// wrapped at blanks.
#pragma once

#include <string>
#include <string_view>

namespace mailkit {

struct HtmlToTextOptions {
    // Longest line before it is wrapped at a blank; 0 switches wrapping off. A word longer
    // than the width is not broken.
    int wrapWidth = 80;
};

std::u16string HtmlToText(std::u16string_view html, const HtmlToTextOptions& options = {});

namespace detail {
// The conversion without leaving out style text before the parse (see html_to_text.cpp):
// the same result, more slowly; for comparison in tests.
std::u16string HtmlToTextParsingStyles(std::u16string_view html, const HtmlToTextOptions& options);
}  // namespace detail

}  // namespace mailkit
