// The bytes of a table's records in memory, in pages of their own: large pages where the
// system gives them, so that a pass or a search across a large table does not wait on the
// page tables at every record it reads.
#pragma once

#include <cstddef>
#include <string_view>

namespace store {

class RecordMemory {
 public:
  RecordMemory() = default;
  ~RecordMemory();
  RecordMemory(const RecordMemory&) = delete;
  RecordMemory& operator=(const RecordMemory&) = delete;
  RecordMemory(RecordMemory&& other) noexcept;
  RecordMemory& operator=(RecordMemory&& other) noexcept;

  char* data() { return data_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // `size` bytes, their contents undefined (what was there is lost). Throws std::bad_alloc.
  void reset(size_t size);
  void append(std::string_view bytes);
  void shrink(size_t size) { if (size < size_) size_ = size; }

 private:
  void reserve(size_t capacity);

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace store
