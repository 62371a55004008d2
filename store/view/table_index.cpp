// In-memory index tags. Text keys are the field's bytes mapped to sort weights, compared
// weight by weight; numbers and dates are doubles. A blank date sorts lowest of all; a blank
// number is 0, as it reads everywhere else (and as the index file keys it). The keys are made
// from the record's bytes at each comparison, so a tag costs four bytes a record.
#include "store/view/table_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "store/dbf/field_codec.h"
#include "store/view/radix_sort.h"

namespace store {
namespace {

constexpr double kBlank = -std::numeric_limits<double>::infinity();  // a date field's
constexpr double kBlankNumber = 0.0;
constexpr size_t kMaxKey = 256;  // the widest field a table can have

// Dates are keyed as the number YYYYMMDD: ordered as the dates are, and quick to make.
double dateKey(const Date& d) { return double(d.year * 10000 + d.month * 100 + d.day); }

double dateNumber(std::string_view raw) {
  auto d = parseDbfDate(raw);
  return d ? dateKey(*d) : kBlank;
}

// The number of a numeric field: plain digits with an optional point are read directly (the
// result is exactly what strtod gives: both parts are exact doubles and the division is
// rounded once); anything else goes the careful way.
double numberKey(std::string_view raw) {
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  size_t i = 0, n = raw.size();
  while (i < n && raw[i] == ' ') ++i;
  bool negative = i < n && raw[i] == '-';
  if (negative) ++i;
  uint64_t mantissa = 0;
  int digits = 0, decimals = -1;
  for (; i < n; ++i) {
    char c = raw[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + uint64_t(c - '0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  bool clean = digits > 0 && digits <= 15 && i == n;
  if (!clean) {
    auto v = codec::doubleOf(raw);
    return !v || *v == 0 ? kBlankNumber : *v;
  }
  double v = double(mantissa);
  if (decimals > 0) v /= kPow10[decimals];
  return negative && v != 0 ? -v : v;
}

// The bits of a double as an unsigned number in the same order (blank, -infinity, lowest).
uint64_t orderedBits(double d) {
  if (d == 0) d = 0.0;  // -0 sorts with the zeros
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

}  // namespace

TableIndex::TableIndex(const RecordStorage& file, int field, const Collation& collation)
    : TableIndex(file, field, collation, RecordSequence()) {
  order_ = sortLive();
}

TableIndex::TableIndex(const RecordStorage& file, int field, const Collation& collation, RecordSequence order)
    : file_(file), field_(field), order_(std::move(order)) {
  const FieldInfo& f = file.fields()[size_t(field)];
  text_ = f.type == FieldType::Character || f.type == FieldType::Logical || f.type == FieldType::Memo;
  date_ = f.type == FieldType::Date;
  width_ = size_t(f.width);
  for (int b = 0; b < 256; ++b) weights_[b] = collation.weight(b == 0 ? ' ' : uint8_t(b));
  if (!text_) {
    numbers_.resize(file.recordCount());
    for (uint32_t r = 0; r < file.recordCount(); ++r) storeNumber(r);
  }
}

void TableIndex::storeNumber(uint32_t record) {
  if (numbers_.size() <= record) numbers_.resize(size_t(record) + 1);
  numbers_[record] = numberOf(keyBytes(record));
}

// A stable radix sort of the first sixteen key bytes (weights of text, the ordered bits of a
// number): the records come in record order, so equal keys stay in record order, and no
// comparison is made at all. The keys live only while the sort runs.
RecordSequence TableIndex::sortLive() const {
  const uint32_t n = file_.recordCount();
  const FieldInfo& f = file_.fields()[size_t(field_)];
  const char* bytes = n ? file_.recordBytes(0).data() + 1 + f.offset : nullptr;
  const size_t stride = file_.recordLength();
  SortItems items;
  items.reserve(n - file_.deletedCount());
  const bool anyDeleted = file_.deletedCount() > 0;
  for (uint32_t r = 0; r < n; ++r, bytes += stride) {
    if (anyDeleted && file_.isDeleted(r)) continue;  // after the sign-in's pack, mostly none
    if (text_) {
      unsigned char k[kMaxKey];
      for (size_t i = 0; i < width_; ++i) k[i] = weights_[uint8_t(bytes[i])];
      const unsigned char blank = weights_[uint8_t(' ')];
      items.push_back(sortItem(k, std::min<size_t>(16, width_), blank, r));
      if (width_ > 16) items.back().tail = tailDigest(k + 16, width_ - 16, blank);
    } else {
      items.push_back({orderedBits(numbers_[r]), 0, r});
    }
  }
  radixSort(items);
  // Keys longer than sixteen weights: a run that agrees on the first sixteen is almost
  // always one repeated value (a shelf, a studio); only a run whose tails differ is sorted
  // again, stably.
  if (text_ && width_ > 16) {
    auto tail = [&](uint32_t r) { return keyBytes(r).substr(16); };
    sortTails(
        items, [&](uint32_t a, uint32_t b) { return compareRaw(tail(a), tail(b)) < 0; },
        [&](uint32_t a, uint32_t b) { return compareRaw(tail(a), tail(b)) == 0; });
  }
  std::vector<uint32_t> records(items.size());
  for (size_t i = 0; i < items.size(); ++i) records[i] = items[i].record;
  return RecordSequence(records);
}

double TableIndex::numberOf(std::string_view raw) const { return date_ ? dateNumber(raw) : numberKey(raw); }

int TableIndex::compareRaw(std::string_view a, std::string_view b) const {
  if (text_) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      int wa = weights_[uint8_t(a[i])], wb = weights_[uint8_t(b[i])];
      if (wa != wb) return wa - wb;
    }
    return 0;
  }
  double x = numberOf(a), y = numberOf(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool TableIndex::less(uint32_t a, uint32_t b) const {
  if (!text_) return numbers_[a] != numbers_[b] ? numbers_[a] < numbers_[b] : a < b;
  int c = compareRaw(keyBytes(a), keyBytes(b));
  return c != 0 ? c < 0 : a < b;
}

size_t TableIndex::lowerBoundRecord(const RecordSequence& records, uint32_t record) const {
  return records.partitionPoint([&](uint32_t r) { return less(r, record); });
}

size_t TableIndex::lowerBoundAsWas(const RecordSequence& records, uint32_t record,
                                   std::string_view recordBytes) const {
  const FieldInfo& f = file_.fields()[size_t(field_)];
  const std::string_view was = recordBytes.substr(1 + f.offset, width_);
  if (!text_) {
    const double key = numberOf(was);
    return records.partitionPoint([&](uint32_t r) {
      if (r == record) return false;  // itself, in its old place
      return numbers_[r] != key ? numbers_[r] < key : r < record;
    });
  }
  return records.partitionPoint([&](uint32_t r) {
    if (r == record) return false;  // itself, in its old place: its bytes are no longer `was`
    int c = compareRaw(keyBytes(r), was);
    return c != 0 ? c < 0 : r < record;
  });
}

void TableIndex::add(uint32_t record) {
  if (!text_) storeNumber(record);
  order_.insert(lowerBoundRecord(order_, record), record);
}

void TableIndex::remove(uint32_t record) {
  size_t pos = lowerBoundRecord(order_, record);
  if (pos < order_.size() && order_.at(pos) == record) order_.erase(pos);
}

void TableIndex::update(uint32_t record, std::string_view oldBytes) {
  size_t pos = lowerBoundAsWas(order_, record, oldBytes);
  if (pos < order_.size() && order_.at(pos) == record) order_.erase(pos);
  add(record);
}

RecordSequence TableIndex::renumbered(const std::vector<uint32_t>& newNumber) const {
  std::vector<uint32_t> records;
  records.reserve(order_.size());
  order_.forEach(0, order_.size(), [&](uint32_t r) {
    if (r < newNumber.size() && newNumber[r] != kGone) records.push_back(newNumber[r]);
  });
  return RecordSequence(records);
}

std::optional<TableIndex::Key> TableIndex::makeKey(const Value& value, int currentYear) const {
  Key key;
  FieldType t = file_.fields()[size_t(field_)].type;
  if (text_) {
    std::string bytes;
    if (value.kind() == Value::Kind::Number) {
      if (!std::isfinite(value.asNumber())) return std::nullopt;
      bytes = value.expressionText();
    } else if (value.kind() == Value::Kind::Date) {
      bytes = value.asDate().shortText();
    } else if (value.kind() == Value::Kind::Text) {
      auto enc = file_.codePage().fromUtf8(value.asText());
      if (!enc) return std::nullopt;
      bytes = *enc;
    }
    key.text.assign(width_, char(weights_[uint8_t(' ')]));
    for (size_t i = 0; i < std::min(width_, bytes.size()); ++i) key.text[i] = char(weights_[uint8_t(bytes[i])]);
    key.prefixLimit = std::min(width_, bytes.size());
    return key;
  }
  switch (value.kind()) {
    case Value::Kind::Blank: key.number = t == FieldType::Date ? kBlank : kBlankNumber; break;
    case Value::Kind::Number: key.number = value.asNumber(); break;
    case Value::Kind::Date: key.number = dateKey(value.asDate()); break;
    case Value::Kind::Text: {
      if (t == FieldType::Date) {
        if (value.asText().find_first_not_of(' ') == std::string::npos) { key.number = kBlank; break; }
        auto d = parseShortDate(value.asText(), currentYear);
        if (!d) return std::nullopt;
        key.number = dateKey(*d);
      } else {
        if (value.asText().find_first_not_of(' ') == std::string::npos) { key.number = kBlankNumber; break; }
        auto d = codec::Decimal::parse(value.asText(), ',');
        if (!d) return std::nullopt;
        key.number = std::strtod(d->text('.').c_str(), nullptr);
      }
      break;
    }
  }
  return key;
}

int TableIndex::compare(uint32_t record, const Key& key, size_t prefixLength) const {
  std::string_view raw = keyBytes(record);
  if (text_) {
    const size_t n = std::min(width_, prefixLength);
    for (size_t i = 0; i < n; ++i) {
      int w = weights_[uint8_t(raw[i])], k = uint8_t(key.text[i]);
      if (w != k) return w - k;
    }
    return 0;
  }
  double v = numbers_[record];
  return v < key.number ? -1 : (v > key.number ? 1 : 0);
}

size_t TableIndex::lowerBound(const RecordSequence& records, const Key& key, bool strict,
                              size_t prefixLength) const {
  return records.partitionPoint([&](uint32_t r) {
    int c = compare(r, key, prefixLength);
    return strict ? c <= 0 : c < 0;
  });
}

}  // namespace store
