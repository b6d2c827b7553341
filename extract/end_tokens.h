// Bracketed words that stand for line feeds and blanks in labels, end texts and jump
// texts. English and German forms are both understood whatever the UI language is.
#pragma once

#include <string>
#include <string_view>

class CAppState;

namespace endtoken {
inline constexpr std::u16string_view kEndOfLine = u"[ENDOFLINE]";
inline constexpr std::u16string_view kZeilenende = u"[ZEILENENDE]";
inline constexpr std::u16string_view kLineBreak = u"[LINEBREAK]";
inline constexpr std::u16string_view kZeilenumbruch = u"[ZEILENUMBRUCH]";
inline constexpr std::u16string_view kBlankLine = u"[BLANKLINE]";
inline constexpr std::u16string_view kLeerzeile = u"[LEERZEILE]";
inline constexpr std::u16string_view kSpace = u"[SPACE]";
inline constexpr std::u16string_view kLeerzeichen = u"[LEERZEICHEN]";
}  // namespace endtoken

// The end text a new field gets: "[ZEILENENDE]" with the German UI, else "[ENDOFLINE]".
std::u16string DefaultEndToken(const CAppState& state);

// Tokens replaced in a (trimmed) label or jump text.
std::u16string ApplyLabelTokens(std::u16string text);
// Tokens replaced in an end text, which is not trimmed.
std::u16string ApplyEndTokens(std::u16string text);
