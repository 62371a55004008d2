// Which records pass a filter condition, one mark per record, kept current as records change.
// The marks of the last few conditions are kept: the windows switch between the same few.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/storage/record_storage.h"
#include "store/view/field_matcher.h"
#include "store/values/filter.h"

namespace store {

class FilterMarks {
 public:
  // Makes the condition the current one. Throws StoreError for a field the table lacks or a
  // constant that cannot be compared with it; the current condition then stays as it was.
  void select(const RecordStorage& file, const Filter& filter, bool caseInsensitive, int currentYear);
  // No condition is current.
  void deselect() { selected_ = false; }
  bool selected() const { return selected_; }
  // Whether the current condition's marks are made.
  bool made() const { return selected_ && entries_.front()->computed; }

  // The marks of the current condition: 1 for a live record that passes it. When they are
  // made, `candidates` (may be empty) may name the only records that can pass (the records a
  // tag holds under the key an equality asks for): the others are not read.
  using Candidates = std::function<std::optional<std::vector<uint32_t>>(const Filter&)>;
  const std::vector<uint8_t>& passes(const RecordStorage& file, const Candidates& candidates = {});
  // A record was written or deleted.
  void refresh(const RecordStorage& file, uint32_t record);
  // The records changed wholesale (open, pack): forget everything.
  void clear();

 private:
  static constexpr size_t kKept = 4;
  struct Entry {
    Filter filter;
    bool caseInsensitive;
    FieldMatcher matcher;
    std::vector<uint8_t> passes;
    bool computed = false;
  };
  std::vector<std::unique_ptr<Entry>> entries_;  // the current one first, then the most recent
  bool selected_ = false;
};

}  // namespace store
