// Masking of senders and subjects for the message history and the run's log lines.
#pragma once

#include <string>
#include <string_view>

class CAppState;

// With address masking on, keeps the first two characters of the text and of each part after
// a quote or angle bracket; blanks, dots and "@" stay; every other character becomes "*".
std::u16string AnonymizeAddress(const CAppState& state, std::u16string_view text);
// With subject masking on, keeps blanks and the first five other characters.
std::u16string AnonymizeSubject(const CAppState& state, std::u16string_view text);
// " { <from label> <from> <subject label> <subject> }", both texts masked as set.
std::u16string MessageLogSuffix(const CAppState& state, std::u16string_view from,
                                std::u16string_view subject);
