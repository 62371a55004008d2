// Byte-level comparison of text held in a table's code page: the case fold used by filters
// and locate, and the sort weights of index orders (case ignored, Ё with Е, Latin before
// Cyrillic, digits before letters).
#pragma once

#include <string_view>

#include "platform/code_page.h"

namespace store {

class Collation {
 public:
  // One collation per code page, built once.
  static const Collation& of(const platform::CodePage& page);

  // The byte of the lower-case letter (the byte itself when it has none).
  unsigned char fold(unsigned char b) const { return fold_[b]; }
  // The sort weight: bytes compared by weight give the order a Russian reader expects.
  unsigned char weight(unsigned char b) const { return weight_[b]; }

  // Case-insensitive equality and prefix test of two byte strings of this code page.
  bool equalFolded(std::string_view a, std::string_view b) const;
  bool startsWithFolded(std::string_view text, std::string_view prefix) const;
  // <0, 0, >0 comparing by weight; a shorter text sorts as if padded with blanks.
  int compareWeights(std::string_view a, std::string_view b) const;

  explicit Collation(const platform::CodePage& page);

 private:
  unsigned char fold_[256];
  unsigned char weight_[256];
};

}  // namespace store
