// The extraction text of a message: 20 header lines, then the body between a start and
// an end line, HTML flattened to plain text, blank runs and empty lines collapsed.
// Labels are searched in it, and the field editor shows it as the sample text.
#pragma once

#include <string>
#include <string_view>

class CAppState;

namespace mailkit {
class Email;
}

// The empty text for a null message. `relativeEml` is the path of the message's .eml
// copy below the message copy folder, empty when none was saved.
std::u16string BuildMessageText(const CAppState& state, const mailkit::Email* email,
                                std::u16string_view relativeEml);

// The HTML source as one line with tables and paragraphs turned into line breaks and
// blanks, for the HTML-to-text conversion.
std::u16string FlattenHtml(std::u16string_view html);

// Deletes every tag that starts with `open` (case-sensitive) up to the next `close`:
// the first such chunk is removed wherever it occurs, then the next one, until none is
// left.
std::u16string RemoveTag(std::u16string text, std::u16string_view open, std::u16string_view close);
