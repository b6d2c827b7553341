// Loading the UI text table from a language file (UTF-16LE with BOM, or UTF-8 with
// BOM): one "NNNN=text" entry per line, "//" comment lines, \n \" \\ escapes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class UiTextTable;

// A larger file is not a language file (the shipped ones are some 50 KiB).
inline constexpr std::size_t kLanguageFileMaxBytes = 8u << 20;

inline constexpr std::u16string_view kDamagedLanguageFileText =
    u"ERROR-INVALID-URL:DAMAGED-LANGUAGE-FILE";

// Empties the table, then fills it from the file. False when the file cannot be read (missing,
// a folder, not a regular file, larger than kLanguageFileMaxBytes) or when no text can be
// read from it (empty, binary or not a language file): the file is damaged then.
bool LoadLanguageFile(UiTextTable& table, const std::u16string& fullPath);
// Empties the table, then fills it from the bytes of a language file; how many lines set a
// text.
int LoadLanguageText(UiTextTable& table, std::string_view bytes);
// The same for the process's table.
bool LoadLanguageFile(const std::u16string& fullPath);

// The address guard: a text naming a web address must contain an allowed one.
bool PassesAddressGuard(std::u16string_view line);
