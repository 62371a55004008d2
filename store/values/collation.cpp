// Case fold and sort weights of the bytes of one code page, built from its character table.
#include "store/values/collation.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "store/values/text_fold.h"

namespace store {
namespace {

// The character a byte sorts as: its lower-case form, with ё taken as е.
char32_t sortChar(const platform::CodePage& page, unsigned char b) {
  char32_t u = lowerChar(page.toUnicode(b));
  return u == U'ё' ? U'е' : u;
}

}  // namespace

Collation::Collation(const platform::CodePage& page) {
  std::vector<char32_t> distinct;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    // Only the weights merge ё with е. The fold takes the result of lowerChar as it is, so two
    // texts can be equal by compareWeights and still differ under equalFolded.
    int lower = page.fromUnicode(lowerChar(page.toUnicode(byte)));
    fold_[b] = lower >= 0 ? static_cast<unsigned char>(lower) : byte;
    distinct.push_back(sortChar(page, byte));
  }
  // Once sorted and rid of duplicates, the position of a character is its rank, at most 255, so it
  // fits a byte. If the characters were blank, 0 and a, the weights would be 0, 1 and 2, with A
  // sharing the 2 of a.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (int b = 0; b < 256; ++b) {
    char32_t u = sortChar(page, static_cast<unsigned char>(b));
    weight_[b] = static_cast<unsigned char>(
        std::lower_bound(distinct.begin(), distinct.end(), u) - distinct.begin());
  }
}

const Collation& Collation::of(const platform::CodePage& page) {
  // Pages are told apart by address. The common ones get function-local statics, which the
  // language initialises once even with several threads, so they need no lock.
  if (&page == &platform::CodePage::windows1251()) {
    static const Collation c(page);
    return c;
  }
  if (&page == &platform::CodePage::dos866()) {
    static const Collation c(page);
    return c;
  }
  if (&page == &platform::CodePage::windows1252()) {
    static const Collation c(page);
    return c;
  }
  static std::mutex mutex;
  static std::map<const platform::CodePage*, std::unique_ptr<Collation>> others;
  std::lock_guard lock(mutex);
  // The lock covers both lookup and insertion. Entries are never erased, so the returned reference
  // stays valid after the lock is released.
  auto& slot = others[&page];
  if (!slot) slot = std::make_unique<Collation>(page);
  return *slot;
}

bool Collation::equalFolded(std::string_view a, std::string_view b) const {
  // Lengths must match, so trailing blanks count here, unlike in compareWeights.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool Collation::startsWithFolded(std::string_view text, std::string_view prefix) const {
  return text.size() >= prefix.size() && equalFolded(text.substr(0, prefix.size()), prefix);
}

int Collation::compareWeights(std::string_view a, std::string_view b) const {
  // Padding means "ab" equals "ab  ", and a longer text is greater only if its extra bytes
  // outweigh a blank.
  const unsigned char blank = weight(' ');
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? weight(static_cast<unsigned char>(a[i])) : blank;
    unsigned char y = i < b.size() ? weight(static_cast<unsigned char>(b[i])) : blank;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace store
