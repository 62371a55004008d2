// The byte helpers of the production index file's code: little-endian words, the header's
// dates, tag names, and the tree dBASE threads through the tag table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "store/values/date.h"

namespace store::mdx::bytes {
inline uint32_t rd32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}
inline uint16_t rd16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
inline void wr32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}
inline void wr16(char* p, uint16_t v) {
  p[0] = char(v & 0xFF);
  p[1] = char(v >> 8);
}
inline void putDate(char* p, const Date& d) {
  p[0] = char(std::clamp(d.year - 1900, 0, 255));
  p[1] = char(d.month);
  p[2] = char(d.day);
}

inline std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

inline std::string cString(const char* p, size_t max) { return std::string(p, strnlen(p, max)); }

inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The tree of tag names in the tag table: each tag after the first goes left of a smaller
// name, right otherwise, as dBASE threads them. Numbers from 1; 0 for none.
struct NameTree {
  std::vector<uint8_t> left, right, parent;
};
inline NameTree nameTree(const std::vector<std::string>& names) {
  NameTree t;
  t.left.assign(names.size(), 0);
  t.right.assign(names.size(), 0);
  t.parent.assign(names.size(), 0);
  for (size_t i = 1; i < names.size(); ++i) {
    size_t at = 0;
    for (;;) {
      std::vector<uint8_t>& side = names[i] < names[at] ? t.left : t.right;
      if (side[at] == 0) {
        side[at] = uint8_t(i + 1);
        t.parent[i] = uint8_t(at + 1);
        break;
      }
      at = side[at] - 1u;
    }
  }
  return t;
}

}  // namespace store::mdx::bytes
