// The form in which the message history keeps a Message-ID (column MSGID).
//
// Earlier versions kept only the identity characters of the trimmed ID (letters, digits,
// "@" and "."), so IDs that differ only in the others were one message. The kept form is
// the ID between angle brackets (a pair around the trimmed ID is not part of it) with every
// character kept: printable ASCII as it is but for "%", which, like a blank, a control
// character or a character beyond ASCII, is written "%XX" (ASCII code) or "%uXXXX" (UTF-16
// unit), hex digits in capitals. A form longer than the history column takes keeps its
// first part and ends with "%%", 16 hex digits of the SHA-256 of the whole form, and ">".
// A non-empty kept form holds "<", which no earlier form does, so the two never meet; an
// empty ID is the empty text in both. An earlier form is shared by every ID that differs
// only in the characters it drops, so it tells no message apart on its own.
#pragma once

#include <string>
#include <string_view>

// The characters an earlier form keeps: a-z, A-Z, 0-9, "@" and ".".
constexpr bool IsIdChar(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') ||
           c == U'@' || c == U'.';
}

// The kept form of a Message-ID header value; at most kMessageIdFormMax units, all of them
// printable ASCII.
inline constexpr std::size_t kMessageIdFormMax = 255;
std::u16string KeptMessageIdForm(std::u16string_view messageId);

// True for a non-empty form that an earlier version wrote (it does not begin with "<").
constexpr bool IsEarlierMessageIdForm(std::u16string_view form) {
    return !form.empty() && form.front() != u'<';
}

// The identity characters that a form stands for, in order: those of the ID for a kept
// form (of its first part for a long one), the form itself for an earlier one. Both forms
// of one ID give the same text.
std::u16string IdCharsOfForm(std::u16string_view form);
