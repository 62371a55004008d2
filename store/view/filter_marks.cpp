/*
 * Turns a filter into one mark per record and keeps the marks of recent conditions. select brings
 * a condition to the front of entries_; passes makes the front entry's marks on first request and
 * later returns them as they stand. After that only refresh updates them, so it must follow each
 * write or deletion. passes reads the front entry, so select has to come first, also after clear.
 */
#include "store/view/filter_marks.h"

#include <algorithm>

#include "store/store_error.h"

namespace store {

void FilterMarks::select(const RecordStorage& file, const Filter& filter, bool caseInsensitive, int currentYear) {
  auto same = [&](const std::unique_ptr<Entry>& e) {
    return e->caseInsensitive == caseInsensitive && e->filter == filter;
  };
  auto it = std::find_if(entries_.begin(), entries_.end(), same);
  if (it == entries_.end()) {
    int field = file.fieldIndex(filter.field());
    if (field < 0)
      throw StoreError("В условии фильтра «" + filter.text() + "» поле «" + filter.field() +
                       "» не найдено в таблице «" + file.tableName() + "».");
    FieldMatcher matcher(file, field, filter.op(), filter.constant(), caseInsensitive, false, currentYear);
    // Entries are held by pointer because a matcher has reference members and cannot be assigned,
    // which rotate would need.
    entries_.insert(entries_.begin(), std::make_unique<Entry>(Entry{filter, caseInsensitive, std::move(matcher), {}, false}));
    if (entries_.size() > kKept) entries_.pop_back();
  } else {
    // Selecting C in A, B, C, D gives C, A, B, D, so the last entry is the one longest unused.
    std::rotate(entries_.begin(), it, it + 1);
  }
  selected_ = true;
}

const std::vector<uint8_t>& FilterMarks::passes(const RecordStorage& file, const Candidates& candidates) {
  Entry& e = *entries_.front();
  if (!e.computed) {
    uint32_t n = file.recordCount();
    e.passes.assign(n, 0);
    // Most tables hold no deleted record after the sign-in's pack: their marks are not read.
    const bool anyDeleted = file.deletedCount() > 0;
    std::optional<std::vector<uint32_t>> some = candidates ? candidates(e.filter) : std::nullopt;
    if (some) {
      // Named records are still tested; the others keep the 0 set above.
      for (uint32_t r : *some) e.passes[r] = !file.isDeleted(r) && e.matcher.matches(file.recordBytes(r));
    } else {
      for (uint32_t r = 0; r < n; ++r)
        e.passes[r] = !(anyDeleted && file.isDeleted(r)) && e.matcher.matches(file.recordBytes(r));
    }
    e.computed = true;
  }
  return e.passes;
}

void FilterMarks::refresh(const RecordStorage& file, uint32_t record) {
  for (auto& e : entries_) {
    // Marks not made yet will be made from the records as they are then.
    if (!e->computed) continue;
    if (e->passes.size() <= record) e->passes.resize(size_t(record) + 1, 0);
    e->passes[record] = !file.isDeleted(record) && e->matcher.matches(file.recordBytes(record));
  }
}

void FilterMarks::clear() {
  entries_.clear();
  selected_ = false;
}

}  // namespace store
