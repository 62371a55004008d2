// Record numbers in an order of their own (a tag's key order, the rows of a view), held in
// blocks of one or two thousand: one record joins or leaves at any row without moving the others,
// a row is found by its number or by halving on the order, and a million of them cost four
// megabytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

class RecordSequence {
 public:
  RecordSequence() = default;
  // Takes records that are already in their order.
  explicit RecordSequence(const std::vector<uint32_t>& records);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint32_t at(size_t row) const;
  void insert(size_t row, uint32_t record);
  void erase(size_t row);
  void clear();

  // The first row whose record `before` answers false for, where every record it answers true
  // for comes first (std::partition_point over the rows).
  template <class Before>
  size_t partitionPoint(Before before) const {
    // The block holding the point is the first whose last record is not before it.
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (before(lasts_[mid])) lo = mid + 1;
      else hi = mid;
    }
    if (lo == blocks_.size()) return size_;
    const std::vector<uint32_t>& b = blocks_[lo];
    return starts_[lo] + size_t(std::partition_point(b.begin(), b.end(), before) - b.begin());
  }

  // Calls f(record) for the rows [from, to) in order.
  template <class F>
  void forEach(size_t from, size_t to, F f) const {
    if (from >= to) return;
    size_t b = blockOf(from);
    size_t i = from - starts_[b];
    for (size_t row = from; row < to; ++b, i = 0) {
      const std::vector<uint32_t>& block = blocks_[b];
      size_t end = std::min(block.size(), i + (to - row));
      for (; i < end; ++i, ++row) f(block[i]);
    }
  }

  // The first row of [from, to) whose record `wanted` answers true for; `to` when none.
  template <class Wanted>
  size_t find(size_t from, size_t to, Wanted wanted) const {
    if (from >= to) return to;
    size_t b = blockOf(from);
    size_t i = from - starts_[b];
    for (size_t row = from; row < to; ++b, i = 0) {
      const std::vector<uint32_t>& block = blocks_[b];
      size_t end = std::min(block.size(), i + (to - row));
      for (; i < end; ++i, ++row)
        if (wanted(block[i])) return row;
    }
    return to;
  }

  std::vector<uint32_t> toVector() const;

 private:
  // Blocks are split when they reach kMaxBlock and left out when they empty; a new sequence
  // fills them to kFill, so that the records of a day's posts find room where they go.
  static constexpr size_t kMaxBlock = 2048;
  static constexpr size_t kFill = 1536;

  size_t blockOf(size_t row) const;  // the block holding `row` (row < size)
  void restart(size_t fromBlock);

  std::vector<std::vector<uint32_t>> blocks_;  // never an empty one
  std::vector<size_t> starts_;                 // the row of each block's first record
  std::vector<uint32_t> lasts_;                // each block's last record: a halving reads only these
  size_t size_ = 0;
};

}  // namespace store
