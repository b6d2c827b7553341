// The bytes of the shipped english.lang, built into the program (made at build time).
#pragma once

#include <cstddef>

extern const unsigned char kBuiltInEnglishLang[];
extern const std::size_t kBuiltInEnglishLangSize;
