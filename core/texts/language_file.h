// Loading the UI text table from a language file (UTF-16LE with BOM, or UTF-8 with
// BOM): one "NNNN=text" entry per line, "//" comment lines, \n \" \\ escapes.
#pragma once

#include <string>

class UiTextTable;

inline constexpr std::u16string_view kDamagedLanguageFileText =
    u"ERROR-INVALID-URL:DAMAGED-LANGUAGE-FILE";

// Empties the table, then fills it from the file. False when the file cannot be read.
bool LoadLanguageFile(UiTextTable& table, const std::u16string& fullPath);
// The same for the process's table.
bool LoadLanguageFile(const std::u16string& fullPath);

// The address guard: a text naming a web address must contain an allowed one.
bool PassesAddressGuard(std::u16string_view line);
