// A stable radix sort of records by the first sixteen bytes of their keys, read as two
// big-endian words: no comparison is made at all, and records given in record order keep
// that order among equal keys. Passes whose byte is the same for every record are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace store {

struct SortItem {
  uint64_t hi, lo;  // the key's first sixteen bytes
  uint32_t record;
};

// The first sixteen bytes of a key (padded with `pad`) as the two words of a SortItem.
inline SortItem sortItem(const unsigned char* key, size_t length, unsigned char pad, uint32_t record) {
  unsigned char k[16];
  std::memset(k, pad, sizeof k);
  std::memcpy(k, key, std::min<size_t>(16, length));
  uint64_t p0, p1;
  std::memcpy(&p0, k, 8);
  std::memcpy(&p1, k + 8, 8);
  return {__builtin_bswap64(p0), __builtin_bswap64(p1), record};
}

inline void radixSort(std::vector<SortItem>& items) {
  std::vector<SortItem> scratch(items.size());
  for (int pass = 0; pass < 16; ++pass) {
    uint64_t SortItem::*word = pass < 8 ? &SortItem::lo : &SortItem::hi;
    int shift = (pass % 8) * 8;
    size_t count[256] = {};
    for (const SortItem& it : items) ++count[(it.*word >> shift) & 0xFF];
    if (std::any_of(std::begin(count), std::end(count), [&](size_t c) { return c == items.size(); })) continue;
    size_t start = 0;
    for (size_t& c : count) {
      size_t k = c;
      c = start;
      start += k;
    }
    for (const SortItem& it : items) scratch[count[(it.*word >> shift) & 0xFF]++] = it;
    items.swap(scratch);
  }
}

// Sorts again, stably, each run of items that agree on their sixteen bytes but whose keys
// differ further on: `tailLess(a, b)` compares two records' keys beyond the sixteenth byte.
template <class TailLess, class TailEqual>
void sortTails(std::vector<SortItem>& items, TailLess tailLess, TailEqual tailEqual) {
  for (size_t b = 0; b < items.size();) {
    size_t e = b + 1;
    bool mixed = false;
    while (e < items.size() && items[e].hi == items[b].hi && items[e].lo == items[b].lo) {
      if (!mixed && !tailEqual(items[e].record, items[b].record)) mixed = true;
      ++e;
    }
    if (mixed)
      std::stable_sort(items.begin() + std::ptrdiff_t(b), items.begin() + std::ptrdiff_t(e),
                       [&](const SortItem& x, const SortItem& y) { return tailLess(x.record, y.record); });
    b = e;
  }
}

}  // namespace store
