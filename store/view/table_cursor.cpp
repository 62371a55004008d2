// The cursor over a table's view: order, filter and range, the visible records made on first
// use and dropped when the view changes, the moves and the locates.
#include "store/view/table_cursor.h"

#include <algorithm>

#include "store/store_error.h"
#include "store/values/text_fold.h"
#include "store/view/table_parts.h"

namespace store {
namespace {

std::vector<std::string> splitFieldList(std::string_view list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t semi = list.find(';', pos);
    std::string_view part = list.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    size_t b = part.find_first_not_of(' ');
    if (b != std::string_view::npos) names.emplace_back(trimRight(part.substr(b)));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return names;
}

}  // namespace

TableCursor::TableCursor(TableParts& parts, std::string order, bool caseInsensitive)
    : p_(parts), order_(std::move(order)), caseInsensitive_(caseInsensitive) {}

TableCursor::~TableCursor() = default;

void TableCursor::compileFilter() {
  if (!p_.file) return;
  if (filter_.empty()) marks_.deselect();
  else marks_.select(*p_.file, filter_, caseInsensitive_, p_.currentYear());
}

// --- order, filter, range

const TableIndex* TableCursor::orderIndex() const {
  if (order_.empty() || !p_.file) return nullptr;
  if (orderField_ < 0) orderField_ = p_.file->fieldIndex(order_);
  return p_.tags.forField(orderField_);
}

void TableCursor::setOrder(std::string_view field) {
  std::string name;
  if (!field.empty()) {
    auto tag = std::find_if(p_.def.tags.begin(), p_.def.tags.end(),
                            [&](const TagDef& t) { return equalsIgnoreCase(t.field, field); });
    if (tag == p_.def.tags.end())
      throw StoreError("Таблицу «" + p_.def.fileName + "» нельзя упорядочить по полю «" +
                       std::string(field) + "»: у него нет индекса.");
    name = tag->field;
  }
  if (name == order_) return;
  if (p_.file) p_.editor.checkBrowseMode();
  order_ = name;
  orderField_ = -1;
  dropRange();
  if (p_.file) {
    invalidateView();
    eof_ = bof_ = false;
    if (!current_) first();
  }
}

void TableCursor::setFilter(Filter filter) {
  if (p_.file) p_.editor.checkBrowseMode();
  Filter old = std::move(filter_);
  filter_ = std::move(filter);
  try {
    compileFilter();
  } catch (...) {
    filter_ = std::move(old);
    compileFilter();
    throw;
  }
  if (p_.file && filtered_) {
    invalidateView();
    first();
  }
}

void TableCursor::setFiltered(bool on) {
  if (p_.file) p_.editor.checkBrowseMode();
  filtered_ = on;
  if (p_.file) {
    invalidateView();
    first();
  }
}

void TableCursor::setCaseInsensitive(bool on) {
  if (on == caseInsensitive_) return;
  if (p_.file) p_.editor.checkBrowseMode();
  caseInsensitive_ = on;
  compileFilter();
  if (p_.file && filtered_) {
    invalidateView();
    first();
  }
}

void TableCursor::setRange(const RangeBound& start, const std::optional<RangeBound>& end) {
  p_.requireOpen();
  const TableIndex* index = orderIndex();
  if (!index) throw StoreError("Диапазон таблицы «" + p_.def.fileName + "» задаётся только по индексу.");
  p_.editor.checkBrowseMode();
  auto keys = std::make_unique<RangeKeys>();
  auto startKey = index->makeKey(start.key, p_.currentYear());
  if (!startKey) throw StoreError("Неверное начало диапазона таблицы «" + p_.def.fileName + "».");
  keys->start = *startKey;
  if (end) {
    auto endKey = index->makeKey(end->key, p_.currentYear());
    if (!endKey) throw StoreError("Неверный конец диапазона таблицы «" + p_.def.fileName + "».");
    keys->end = *endKey;
  }
  range_ = Range{start, end};
  rangeKeys_ = std::move(keys);
  invalidateView();
  first();
}

void TableCursor::cancelRange() {
  if (!range_) return;
  if (p_.file) p_.editor.checkBrowseMode();
  dropRange();
  if (p_.file) {
    invalidateView();
    if (!current_) first();
  }
}

void TableCursor::dropRange() {
  range_.reset();
  rangeKeys_.reset();
}

void TableCursor::close() {
  dropRange();
  clearView();
}

void TableCursor::clearView() {
  current_.reset();
  view_.clear();
  viewValid_ = false;
  eof_ = bof_ = true;
  ++generation_;
}

// --- passes over the whole view

void TableCursor::scan(const Table& table, const std::function<void(const Table::RecordReader&)>& visit) const {
  const RecordStorage& file = *p_.file;
  const uint32_t n = file.recordCount();
  const RecordSequence& v = view();
  if (v.size() < n / 4) {
    // A view of a few records: just they, put in the file's order.
    std::vector<uint32_t> records = v.toVector();
    std::sort(records.begin(), records.end());
    // The records are far apart in a large table: each is asked of the memory a few records
    // ahead of its visit, so that the walk does not wait on one record at a time.
    constexpr size_t kAhead = 16;
    const size_t length = file.recordLength();
    for (size_t i = 0; i < records.size(); ++i) {
      if (i + kAhead < records.size()) {
        const char* ahead = file.recordBytes(records[i + kAhead]).data();
        for (size_t at = 0; at < length; at += 64) __builtin_prefetch(ahead + at);
      }
      visit(Table::RecordReader(table, file.recordBytes(records[i])));
    }
    return;
  }
  for (uint32_t r = 0; r < n; ++r)
    if (inView(r)) visit(Table::RecordReader(table, file.recordBytes(r)));
}

// --- the view

void TableCursor::invalidateView() {
  viewValid_ = false;
  view_.clear();
  currentRowCache_ = -1;
  ++generation_;
}

const RecordSequence& TableCursor::view() const {
  if (viewValid_) return view_;
  const RecordStorage& file = *p_.file;
  std::vector<uint32_t> rows;
  const std::vector<uint8_t>* passes = filtered_ && marks_.selected() ? &passMarks() : nullptr;
  std::optional<std::vector<uint32_t>> few =
      passes ? equalityCandidates(file.recordCount() / 512)(filter_) : std::nullopt;
  if (few) {
    // An equality a tag answers with a handful of records (the issue window's card): the view
    // is those, put in order; sorting more would cost more than a walk of the whole order.
    for (uint32_t r : *few)
      if (inView(r)) rows.push_back(r);
    const TableIndex* index = orderIndex();
    std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return index ? index->less(a, b) : a < b; });
  } else if (const TableIndex* index = orderIndex()) {
    const RecordSequence& order = index->order();
    size_t lo = 0, hi = order.size();
    if (rangeKeys_) {
      lo = index->lowerBound(order, rangeKeys_->start, !range_->start.inclusive);
      if (rangeKeys_->end) hi = std::max(lo, index->lowerBound(order, *rangeKeys_->end, range_->end->inclusive));
    }
    rows.reserve(passes ? (hi - lo) / 4 : hi - lo);
    order.forEach(lo, hi, [&](uint32_t r) {
      if (!passes || (*passes)[r]) rows.push_back(r);
    });
  } else {
    uint32_t n = file.recordCount();
    rows.reserve(passes ? n / 4 : n);
    if (passes) {  // the filter's marks already leave deleted records out
      for (uint32_t r = 0; r < n; ++r)
        if ((*passes)[r]) rows.push_back(r);
    } else if (file.deletedCount() == 0) {
      for (uint32_t r = 0; r < n; ++r) rows.push_back(r);
    } else {
      for (uint32_t r = 0; r < n; ++r)
        if (!file.isDeleted(r)) rows.push_back(r);
    }
  }
  view_ = RecordSequence(rows);
  viewValid_ = true;
  currentRowCache_ = -1;
  return view_;
}

// For a filter that asks a text field with a tag to equal a text, the records the tag holds
// under that key: letter case and Ё are ignored by the tag's order, so they are all the records
// that can pass, and only they need be read.
FilterMarks::Candidates TableCursor::equalityCandidates(size_t most) const {
  return [this, most](const Filter& f) -> std::optional<std::vector<uint32_t>> {
    if (f.op() != CompareOp::Equal || f.constant().kind() != Value::Kind::Text) return std::nullopt;
    const int field = p_.file->fieldIndex(f.field());
    if (field < 0 || p_.file->fields()[size_t(field)].type != FieldType::Character) return std::nullopt;
    const TableIndex* tag = p_.tags.forField(field);
    if (!tag) return std::nullopt;
    auto key = tag->makeKey(f.constant(), p_.currentYear());
    if (!key) return std::vector<uint32_t>{};
    const RecordSequence& order = tag->order();
    const size_t lo = tag->lowerBound(order, *key, false), hi = tag->lowerBound(order, *key, true);
    if (hi - lo > most) return std::nullopt;  // so many that a pass in the file's order is quicker
    std::vector<uint32_t> records;
    records.reserve(hi - lo);
    order.forEach(lo, hi, [&](uint32_t r) { records.push_back(r); });
    return records;
  };
}

const std::vector<uint8_t>& TableCursor::passMarks() const {
  return marks_.passes(*p_.file, marks_.made() ? FilterMarks::Candidates() : equalityCandidates(p_.file->recordCount() / 8));
}

// Live, through the filter, within the range.
bool TableCursor::inView(uint32_t record) const {
  const RecordStorage& file = *p_.file;
  if (file.deletedCount() > 0 && file.isDeleted(record)) return false;
  if (filtered_ && marks_.selected() && !passMarks()[record]) return false;
  if (rangeKeys_) {
    const TableIndex* index = orderIndex();
    int c = index->compare(record, rangeKeys_->start);
    if (range_->start.inclusive ? c < 0 : c <= 0) return false;
    if (rangeKeys_->end) {
      c = index->compare(record, *rangeKeys_->end);
      if (range_->end->inclusive ? c > 0 : c >= 0) return false;
    }
  }
  return true;
}

// A view not yet made has nothing to follow.
int TableCursor::leaveView(uint32_t record, std::string_view oldBytes) {
  if (!viewValid_) return -1;
  const TableIndex* index = orderIndex();
  size_t row = index ? index->lowerBoundAsWas(view_, record, oldBytes)
                     : view_.partitionPoint([&](uint32_t r) { return r < record; });
  currentRowCache_ = -1;
  if (row < view_.size() && view_.at(row) == record) {
    view_.erase(row);
    return int(row);
  }
  return -1;
}

void TableCursor::enterView(uint32_t record) {
  if (!viewValid_ || !inView(record)) return;
  const TableIndex* index = orderIndex();
  size_t row = index ? index->lowerBoundRecord(view_, record)
                     : view_.partitionPoint([&](uint32_t r) { return r < record; });
  view_.insert(row, record);
  currentRowCache_ = -1;
}

// The row of a record in the view, or -1: the view is in the order's key order, so halving
// finds it.
int TableCursor::rowOf(uint32_t record) const {
  const RecordSequence& v = view();
  const TableIndex* index = orderIndex();
  size_t pos = index ? index->lowerBoundRecord(v, record)
                     : v.partitionPoint([&](uint32_t r) { return r < record; });
  return pos < v.size() && v.at(pos) == record ? int(pos) : -1;
}

int TableCursor::rowOfCurrent() const {
  if (!p_.file || !current_ || p_.editor.state() == EditState::Insert) return -1;
  const RecordSequence& v = view();
  if (currentRowCache_ >= 0 && size_t(currentRowCache_) < v.size() && v.at(size_t(currentRowCache_)) == *current_)
    return currentRowCache_;
  currentRowCache_ = rowOf(*current_);
  return currentRowCache_;
}

void TableCursor::moveToRow(int row) {
  const RecordSequence& v = view();
  current_ = v.at(size_t(row));
  currentRowCache_ = row;
}

void TableCursor::settleAfterChange(int oldRow) {
  const RecordSequence& v = view();
  eof_ = bof_ = false;
  if (current_ && inView(*current_)) return;
  if (v.empty()) {
    current_.reset();
    eof_ = bof_ = true;
    return;
  }
  moveToRow(std::clamp(oldRow, 0, int(v.size()) - 1));
}

// --- moving: a pending edit is posted (or dropped) by the table first

void TableCursor::first() {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  const RecordSequence& v = view();
  bof_ = true;
  eof_ = v.empty();
  if (v.empty()) current_.reset();
  else moveToRow(0);
}

void TableCursor::last() {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  const RecordSequence& v = view();
  eof_ = true;
  bof_ = v.empty();
  if (v.empty()) current_.reset();
  else moveToRow(int(v.size()) - 1);
}

// One step through the view; onto the first record when the current one has left the view.
// Stepping past an end stays on the last (first) record and raises eof (bof).
void TableCursor::step(int delta) {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  const RecordSequence& v = view();
  if (v.empty()) {
    eof_ = bof_ = true;
    return;
  }
  int row = rowOfCurrent();
  int target = row < 0 ? 0 : row + delta;
  if (target >= 0 && size_t(target) < v.size()) {
    moveToRow(target);
    eof_ = bof_ = false;
  } else if (delta > 0) {
    eof_ = true;
  } else {
    bof_ = true;
  }
}

bool TableCursor::locate(std::string_view fields, const std::vector<Value>& values, const LocateOptions& options) {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  const RecordStorage& file = *p_.file;
  std::vector<std::string> names = splitFieldList(fields);
  if (names.empty() || names.size() != values.size())
    throw StoreError("Поиск в таблице «" + p_.def.fileName + "»: полей и значений должно быть поровну.");
  std::vector<FieldMatcher> matchers;
  matchers.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    matchers.emplace_back(file, p_.requireField(names[i]), CompareOp::Equal, values[i],
                          options.caseInsensitive, options.partialKey, p_.currentYear());

  const RecordSequence& v = view();
  size_t begin = 0, end = v.size();
  // When the view is ordered by the first field, the matches lie together: find them by halving.
  const TableIndex* index = orderIndex();
  bool found = false;
  if (!(index && index->field() == matchers[0].field()) && locateThroughTag(matchers, values, options, found))
    return found;
  if (index && index->field() == matchers[0].field()) {
    if (auto key = index->makeKey(values[0], p_.currentYear())) {
      size_t prefix = options.partialKey && index->isText() ? key->prefixLimit : SIZE_MAX;
      begin = index->lowerBound(v, *key, false, prefix);
      end = index->lowerBound(v, *key, true, prefix);
    }
  }
  size_t row = v.find(begin, end, [&](uint32_t r) {
    std::string_view bytes = file.recordBytes(r);
    return std::all_of(matchers.begin(), matchers.end(), [&](const FieldMatcher& m) { return m.matches(bytes); });
  });
  if (row == end) return false;
  moveToRow(int(row));
  eof_ = bof_ = false;
  return true;
}

// Locate by a field that has an index of its own though the view is in another order: the
// index gives the few candidates, and the one that comes first in the view wins. Answers
// false when no located field has an index or the candidates are too many to be quicker
// than a walk through the view.
bool TableCursor::locateThroughTag(const std::vector<FieldMatcher>& matchers, const std::vector<Value>& values,
                                   const LocateOptions& options, bool& found) {
  const RecordStorage& file = *p_.file;
  const RecordSequence& v = view();
  const TableIndex* order = orderIndex();
  for (size_t i = 0; i < matchers.size(); ++i) {
    const TableIndex* tag = p_.tags.forField(matchers[i].field());
    if (!tag) continue;
    auto key = tag->makeKey(values[i], p_.currentYear());
    if (!key) continue;
    size_t prefix = options.partialKey && tag->isText() ? key->prefixLimit : SIZE_MAX;
    const RecordSequence& candidates = tag->order();
    size_t b = tag->lowerBound(candidates, *key, false, prefix), e = tag->lowerBound(candidates, *key, true, prefix);
    if (e - b > v.size() / 16 + 16) return false;
    // The candidate that comes first in the view: compared by the view's order, its row is
    // looked up once.
    std::optional<uint32_t> best;
    candidates.forEach(b, e, [&](uint32_t r) {
      std::string_view bytes = file.recordBytes(r);
      if (!std::all_of(matchers.begin(), matchers.end(), [&](const FieldMatcher& m) { return m.matches(bytes); }))
        return;
      if (!inView(r)) return;
      if (!best || (order ? order->less(r, *best) : r < *best)) best = r;
    });
    int row = best ? rowOf(*best) : -1;
    found = row >= 0;
    if (found) {
      moveToRow(row);
      eof_ = bof_ = false;
    }
    return true;
  }
  return false;
}

bool TableCursor::gotoRecord(uint32_t record) {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  if (record >= p_.file->recordCount() || !inView(record)) return false;
  current_ = record;
  currentRowCache_ = -1;
  eof_ = bof_ = false;
  return true;
}

bool TableCursor::gotoRow(int row) {
  p_.requireOpen();
  p_.editor.checkBrowseMode();
  const RecordSequence& v = view();
  if (row < 0 || size_t(row) >= v.size()) return false;
  moveToRow(row);
  eof_ = bof_ = false;
  return true;
}

}  // namespace store
