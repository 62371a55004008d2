/*
 * Keeps a long list of record numbers as a chain of blocks, so that a change moves the numbers of
 * one block and not the whole list. Two arrays run parallel to the blocks, one with each block's
 * first row and one with its last record. A row is found by halving on the first rows, and every
 * insert or erase must bring both arrays up to date before the next lookup.
 */
#include "store/view/record_sequence.h"

#include <stdexcept>

namespace store {

RecordSequence::RecordSequence(const std::vector<uint32_t>& records) {
  for (size_t at = 0; at < records.size(); at += kFill) {
    // 4000 records make blocks of 1536, 1536 and 928, starting at rows 0, 1536 and 3072.
    size_t end = std::min(records.size(), at + kFill);
    blocks_.emplace_back(records.begin() + std::ptrdiff_t(at), records.begin() + std::ptrdiff_t(end));
    starts_.push_back(at);
    lasts_.push_back(blocks_.back().back());
  }
  size_ = records.size();
}

size_t RecordSequence::blockOf(size_t row) const {
  // The block before the first one that starts after `row`: with starts 0 and 1536, row 1536 gives
  // block 1. Without blocks the subtraction would wrap, so callers check the row first.
  return size_t(std::upper_bound(starts_.begin(), starts_.end(), row) - starts_.begin()) - 1;
}

uint32_t RecordSequence::at(size_t row) const {
  if (row >= size_) throw std::out_of_range("RecordSequence::at");
  size_t b = blockOf(row);
  return blocks_[b][row - starts_[b]];
}

// The rows of the blocks from `fromBlock` on, after one of them changed its size.
void RecordSequence::restart(size_t fromBlock) {
  starts_.resize(blocks_.size());
  // Relies on the start of the block before `fromBlock` being right already.
  size_t row = fromBlock == 0 ? 0 : starts_[fromBlock - 1] + blocks_[fromBlock - 1].size();
  for (size_t b = fromBlock; b < blocks_.size(); ++b) {
    starts_[b] = row;
    row += blocks_[b].size();
  }
}

void RecordSequence::insert(size_t row, uint32_t record) {
  if (row > size_) throw std::out_of_range("RecordSequence::insert");
  if (blocks_.empty()) {
    blocks_.push_back({record});
    starts_ = {0};
    lasts_ = {record};
    size_ = 1;
    return;
  }
  // At the end of a block rather than at the start of the next: appends stay in the last one.
  size_t b = row == size_ ? blocks_.size() - 1 : blockOf(row);
  if (b > 0 && row == starts_[b]) b -= 1;
  std::vector<uint32_t>& block = blocks_[b];
  // Grown a little at a time: a block a post touched is not left with twice the room.
  if (block.size() == block.capacity()) block.reserve(std::min(kMaxBlock, block.size() + 256));
  block.insert(block.begin() + std::ptrdiff_t(row - starts_[b]), record);
  ++size_;
  if (block.size() >= kMaxBlock) {
    // A block reaching 2048 becomes two of 1024, leaving both room to grow.
    std::vector<uint32_t> right(block.begin() + std::ptrdiff_t(block.size() / 2), block.end());
    block.resize(block.size() / 2);
    block.shrink_to_fit();
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(b) + 1, std::move(right));
    lasts_.insert(lasts_.begin() + std::ptrdiff_t(b) + 1, blocks_[b + 1].back());
  }
  // Indexed afresh, because inserting into blocks_ may have moved the vectors and left `block`
  // dangling.
  lasts_[b] = blocks_[b].back();
  restart(b + 1);
}

void RecordSequence::erase(size_t row) {
  if (row >= size_) throw std::out_of_range("RecordSequence::erase");
  size_t b = blockOf(row);
  std::vector<uint32_t>& block = blocks_[b];
  block.erase(block.begin() + std::ptrdiff_t(row - starts_[b]));
  --size_;
  if (block.empty()) {
    blocks_.erase(blocks_.begin() + std::ptrdiff_t(b));
    lasts_.erase(lasts_.begin() + std::ptrdiff_t(b));
    // The following block has slid into place b, so its start is recomputed too.
    restart(b);
  } else {
    lasts_[b] = block.back();
    restart(b + 1);
  }
}

void RecordSequence::clear() {
  blocks_.clear();
  starts_.clear();
  lasts_.clear();
  size_ = 0;
}

std::vector<uint32_t> RecordSequence::toVector() const {
  std::vector<uint32_t> out;
  out.reserve(size_);
  for (const std::vector<uint32_t>& b : blocks_) out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace store
