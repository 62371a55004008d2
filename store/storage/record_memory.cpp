/*
 * Keeps a run of bytes in one private anonymous mapping, owned by a single object and unmapped
 * with it. Both reset and append get their room through reserve, whose growth may move the block,
 * so earlier pointers do not outlive it.
 */
#include "store/storage/record_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace store {
namespace {

constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kWorthLargePages = size_t(32) << 20;

// 3 MiB becomes 4 MiB; 0 stays 0.
size_t roundUp(size_t n) { return (n + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

RecordMemory::~RecordMemory() {
  if (data_) ::munmap(data_, capacity_);
}

RecordMemory::RecordMemory(RecordMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

RecordMemory& RecordMemory::operator=(RecordMemory&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void RecordMemory::reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  capacity = roundUp(capacity);
  void* at = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                   : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Thrown before the members change, so a failed growth leaves the old block usable.
  if (at == MAP_FAILED) throw std::bad_alloc();
  // A hint, for a large table only: a small one would wait for a large page it hardly needs.
  if (capacity >= kWorthLargePages) ::madvise(at, capacity, MADV_HUGEPAGE);
  data_ = static_cast<char*>(at);
  capacity_ = capacity;
}

void RecordMemory::reset(size_t size) {
  // Unmapped first, so reserve maps afresh instead of carrying old bytes along; if it throws, the
  // object is left empty.
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  reserve(size);
  size_ = size;
}

void RecordMemory::append(std::string_view bytes) {
  // Growing by a quarter keeps remaps few: a full 32 MiB becomes 40 MiB for one more short record.
  if (size_ + bytes.size() > capacity_) reserve(std::max(size_ + bytes.size(), capacity_ + capacity_ / 4));
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace store
