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

}  // namespace mailkit
