// Letter case as the shop sees it: Latin and Cyrillic letters (Ё and ё included) compare
// without regard to case. Works on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace store {

// The lower-case form of a character: Latin A–Z, Cyrillic А–Я, Ё and the other Cyrillic
// capitals of Windows-1251, and Latin-1 capitals. Everything else is itself.
char32_t lowerChar(char32_t c);

// The text with every letter in lower case.
std::string foldCase(std::string_view utf8);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The text without trailing blanks.
std::string_view trimRight(std::string_view text);

}  // namespace store
