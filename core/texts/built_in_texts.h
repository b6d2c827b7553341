// The English UI texts built into the program: those of the shipped english.lang. They
// stand in for the texts a language file lacks.
#pragma once

class UiTextTable;

// Loaded from the built-in bytes on first use.
const UiTextTable& BuiltInEnglishTexts();

// Sets every empty entry of `table` that has a built-in English text to that text; returns
// how many were set.
int FillMissingTexts(UiTextTable& table);
