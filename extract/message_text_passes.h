// The replace passes of the extraction text, each group done in one scan with the same
// result as the passes one after another.
#pragma once

#include <string>
#include <string_view>

namespace msgtext {

// CR LF, LF and tab to one blank; the table and paragraph tags of the few case forms that
// are folded to lower case; a line break before each table row and each table end, none
// for a paragraph that ends a cell, a blank before each cell.
std::u16string FlattenHtmlLine(std::u16string_view html);

// CR LF to LF and tab to a blank, then two rounds of: blank runs of five, four, three,
// two and two to one blank; blanks before and after line feeds dropped; line-feed runs of
// five, four, three and three to two.
std::u16string CollapseBlankRuns(std::u16string_view text);

}  // namespace msgtext
