// Case folding of UTF-8 text for the letters the shop's code pages hold.
#include "store/values/text_fold.h"

#include "platform/code_page.h"

namespace store {
namespace {

// A malformed byte stands for itself, kept apart from every real character.
constexpr char32_t kRawByte = 0x80000000u;

// The next unit of `text` at `pos`, folded to lower case: a character, or a raw byte.
char32_t nextFolded(std::string_view text, size_t& pos) {
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b >= 'A' && b <= 'Z' ? char32_t(b + 0x20) : char32_t(b);
  }
  if (auto c = platform::nextUtf8(text, pos)) return lowerChar(*c);
  ++pos;
  return kRawByte | b;
}

}  // namespace

char32_t lowerChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // Latin-1 capitals, not the × sign
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;   // А..Я
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;   // Ё, Ђ, Є, І, Ї, Ў and the rest
  if (c == 0x490) return 0x491;                    // Ґ
  switch (c) {                                     // the Windows-1252 capitals outside Latin-1
    case 0x152: return 0x153;                      // Œ
    case 0x160: return 0x161;                      // Š
    case 0x17D: return 0x17E;                      // Ž
    case 0x178: return 0xFF;                       // Ÿ
    default: return c;
  }
}

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t start = pos;
    char32_t c = nextFolded(utf8, pos);
    if (c & kRawByte)
      out += utf8[start];
    else
      platform::appendUtf8(out, c);
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (nextFolded(a, i) != nextFolded(b, j)) return false;
  return i == a.size() && j == b.size();
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  size_t i = 0, j = 0;
  while (i < text.size() && j < prefix.size())
    if (nextFolded(text, i) != nextFolded(prefix, j)) return false;
  return j == prefix.size();
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

}  // namespace store
