// Finding each text field's value in a message's extraction text: the text after its
// label at the start of a line up to its end text, optionally only after a jump text.
#pragma once

#include <string>
#include <string_view>

class DBFieldsContext;

// Put around found labels and values in the sample preview; removed before storing.
inline constexpr std::u16string_view kLabelStartMarker = u"[[ZARVINDO*SF*START*ZARVINDO]]";
inline constexpr std::u16string_view kLabelEndMarker = u"[[ZARVINDO*SF*END*ZARVINDO]]";
inline constexpr std::u16string_view kValueStartMarker = u"[[ZARVINDO*TV*START*ZARVINDO]]";
inline constexpr std::u16string_view kValueEndMarker = u"[[ZARVINDO*TV*END*ZARVINDO]]";

// One empty value and parameter number 0 appended per field.
void ResetFieldValues(DBFieldsContext& ctx);

// Fills the context's values. False only for an empty text. With `output` (the sample
// preview) the text with every found label and value marked is written to it.
bool ExtractFieldValues(DBFieldsContext& ctx, std::u16string_view text,
                        std::u16string* output = nullptr);

// Labels proposed from the column names when no text field has one yet; true when at
// least one was set.
bool GuessFieldLabels(DBFieldsContext& ctx, std::u16string_view text);
