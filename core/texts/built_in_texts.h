// The English UI texts built into the program: those of the shipped english.lang. They
// stand in for the texts a language file lacks.
#pragma once

#include <string>

class UiTextTable;

// Loaded from the built-in bytes on first use.
const UiTextTable& BuiltInEnglishTexts();

// Sets every empty entry of `table` that has a built-in English text to that text; returns
// how many were set.
int FillMissingTexts(UiTextTable& table);

// UI text #n of the process's table, or the built-in English one while the table lacks it
// (before a language file is loaded).
const std::u16string& UiTextOrEnglish(int n);
