// A stable radix sort of records by the first sixteen bytes of their keys, read as two
// big-endian words: no comparison is made at all, and records given in record order keep
// that order among equal keys. Passes whose byte is the same for every record are skipped.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace store {

// Memory for the large buffers of a sort, taken from the system and given back to it whole
// when freed: the heap of the thread that sorted would keep it otherwise.
template <class T>
struct SystemPages {
  using value_type = T;
  SystemPages() = default;
  template <class U>
  SystemPages(const SystemPages<U>&) {}
  T* allocate(size_t n) {
    void* p = ::mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { ::munmap(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SystemPages<U>&) const { return true; }
};

struct SortItem {
  uint64_t hi, lo;  // the key's first sixteen bytes
  uint32_t record;
  uint32_t tail = 0;  // the key's bytes after the sixteenth: 0 when all blank, else a digest (never 0)
};

using SortItems = std::vector<SortItem, SystemPages<SortItem>>;

// The `tail` of a SortItem for the bytes of a key after its sixteenth; `blank` is the byte that
// pads it.
inline uint32_t tailDigest(const unsigned char* tail, size_t length, unsigned char blank) {
  uint32_t h = 2166136261u;
  bool any = false;
  for (size_t i = 0; i < length; ++i) {
    any = any || tail[i] != blank;
    h = (h ^ tail[i]) * 16777619u;
  }
  return any ? (h | 1u) : 0;
}

// The first sixteen bytes of a key (padded with `pad`) as the two words of a SortItem.
inline SortItem sortItem(const unsigned char* key, size_t length, unsigned char pad, uint32_t record) {
  unsigned char k[16];
  std::memset(k, pad, sizeof k);
  std::memcpy(k, key, std::min<size_t>(16, length));
  uint64_t p0, p1;
  std::memcpy(&p0, k, 8);
  std::memcpy(&p1, k + 8, 8);
  return {__builtin_bswap64(p0), __builtin_bswap64(p1), record, 0};
}

inline void radixSort(SortItems& items) {
  // Every byte's counts in one pass over the items; then only the passes whose byte varies.
  std::vector<size_t> counts(16 * 256, 0);
  for (const SortItem& it : items) {
    for (int b = 0; b < 8; ++b) {
      ++counts[size_t(b) * 256 + ((it.lo >> (8 * b)) & 0xFF)];
      ++counts[size_t(8 + b) * 256 + ((it.hi >> (8 * b)) & 0xFF)];
    }
  }
  SortItems scratch;
  for (int pass = 0; pass < 16; ++pass) {
    uint64_t SortItem::*word = pass < 8 ? &SortItem::lo : &SortItem::hi;
    const int shift = (pass % 8) * 8;
    size_t* count = &counts[size_t(pass) * 256];
    if (std::any_of(count, count + 256, [&](size_t c) { return c == items.size(); })) continue;
    size_t start = 0;
    for (size_t i = 0; i < 256; ++i) {
      size_t k = count[i];
      count[i] = start;
      start += k;
    }
    if (scratch.size() != items.size()) scratch.resize(items.size());
    for (const SortItem& it : items) scratch[count[(it.*word >> shift) & 0xFF]++] = it;
    items.swap(scratch);
  }
}

// Sorts again, stably, each run of items that agree on their sixteen bytes but whose keys
// differ further on: `tailLess(a, b)` and `tailEqual(a, b)` compare two records' keys beyond
// the sixteenth byte. The items' digests spare reading the records where they can: a run of
// blank tails is in order already, and differing digests mean differing tails.
template <class TailLess, class TailEqual>
void sortTails(SortItems& items, TailLess tailLess, TailEqual tailEqual) {
  for (size_t b = 0; b < items.size();) {
    size_t e = b + 1;
    bool mixed = false;
    while (e < items.size() && items[e].hi == items[b].hi && items[e].lo == items[b].lo) {
      if (items[e].tail != items[b].tail) mixed = true;
      ++e;
    }
    if (!mixed && items[b].tail != 0)
      for (size_t i = b + 1; i < e && !mixed; ++i) mixed = !tailEqual(items[i].record, items[b].record);
    if (mixed)
      std::stable_sort(items.begin() + std::ptrdiff_t(b), items.begin() + std::ptrdiff_t(e),
                       [&](const SortItem& x, const SortItem& y) { return tailLess(x.record, y.record); });
    b = e;
  }
}

}  // namespace store
