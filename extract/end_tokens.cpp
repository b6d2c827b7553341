/*
 * Replaces the bracketed English and German line and blank words in labels and end texts, and
 * picks a new field's end text.
 */
#include "extract/end_tokens.h"

#include "core/state/app_state.h"
#include "platform/text/text.h"

using namespace endtoken;

// Any germanUi other than exactly 1 gives the English token.
std::u16string DefaultEndToken(const CAppState& state) {
    return std::u16string(state.germanUi == 1 ? kZeilenende : kEndOfLine);
}

std::u16string ApplyLabelTokens(std::u16string text) {
    txt::Replace(text, kZeilenumbruch, u"\n");
    txt::Replace(text, kLineBreak, u"\n");
    txt::Replace(text, kLeerzeichen, u" ");
    txt::Replace(text, kSpace, u" ");
    txt::Replace(text, kZeilenende, u"\n");
    txt::Replace(text, kEndOfLine, u"\n");
    txt::Replace(text, kLeerzeile, u"\n\n");
    txt::Replace(text, kBlankLine, u"\n\n");
    return text;
}

// Each replacement is a line feed or blank, which no token contains, so this order gives the same
// result as ApplyLabelTokens.
std::u16string ApplyEndTokens(std::u16string text) {
    txt::Replace(text, kZeilenende, u"\n");
    txt::Replace(text, kEndOfLine, u"\n");
    txt::Replace(text, kLeerzeile, u"\n\n");
    txt::Replace(text, kBlankLine, u"\n\n");
    txt::Replace(text, kZeilenumbruch, u"\n");
    txt::Replace(text, kLineBreak, u"\n");
    txt::Replace(text, kLeerzeichen, u" ");
    txt::Replace(text, kSpace, u" ");
    return text;
}
