// In-memory index tags. Text keys are the field's bytes mapped to sort weights, so ordering
// is a plain byte comparison; numbers and dates are doubles. A blank date sorts lowest of
// all; a blank number is 0, as it reads everywhere else (and as the index file keys it).
#include "store/table_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "store/field_codec.h"

namespace store {
namespace {

constexpr double kBlank = -std::numeric_limits<double>::infinity();  // a date field's
constexpr double kBlankNumber = 0.0;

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

struct SortItem {
  uint64_t hi, lo;
  uint32_t record;
};

// The bits of a double as an unsigned number in the same order (blank, -infinity, lowest).
uint64_t orderedBits(double d) {
  if (d == 0) d = 0.0;  // -0 sorts with the zeros
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// Least significant byte first, each pass stable; a pass whose byte is the same for every
// item is skipped (most bytes of small numbers and of blank-padded text).
void radixSort(std::vector<SortItem>& items) {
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

}  // namespace

TableIndex::TableIndex(const DbfFile& file, int field, const Collation& collation)
    : file_(file), field_(field), collation_(collation) {
  const FieldInfo& f = file.fields()[size_t(field)];
  text_ = f.type == FieldType::Character || f.type == FieldType::Logical || f.type == FieldType::Memo;
  width_ = size_t(f.width);
  uint32_t n = file.recordCount();
  // Keys of every record in one pass over the records, without a call per record.
  const char* record = n ? file.recordBytes(0).data() + 1 + f.offset : nullptr;
  size_t stride = file.recordLength();
  if (text_) {
    textKeys_.resize(size_t(n) * width_);
    unsigned char weights[256];
    for (int b = 0; b < 256; ++b) weights[b] = collation.weight(b == 0 ? ' ' : uint8_t(b));
    char* key = textKeys_.data();
    for (uint32_t r = 0; r < n; ++r, record += stride, key += width_)
      for (size_t i = 0; i < width_; ++i) key[i] = char(weights[uint8_t(record[i])]);
  } else {
    numbers_.resize(n);
    bool isDate = f.type == FieldType::Date;
    for (uint32_t r = 0; r < n; ++r, record += stride) {
      std::string_view raw(record, width_);
      numbers_[r] = isDate ? dateNumber(raw) : numberKey(raw);
    }
  }

  // Sorted by a stable radix sort of the first sixteen key bytes: the records come in record
  // order, so equal keys stay in record order, and no comparison is made at all.
  std::vector<SortItem> items;
  items.reserve(n);
  for (uint32_t r = 0; r < n; ++r) {
    if (file.isDeleted(r)) continue;
    if (text_) {
      unsigned char k[16] = {};
      std::memcpy(k, &textKeys_[size_t(r) * width_], std::min<size_t>(16, width_));
      uint64_t p0, p1;
      std::memcpy(&p0, k, 8);
      std::memcpy(&p1, k + 8, 8);
      items.push_back({__builtin_bswap64(p0), __builtin_bswap64(p1), r});
    } else {
      items.push_back({orderedBits(numbers_[r]), 0, r});
    }
  }
  radixSort(items);
  // Keys longer than sixteen weights: a run that agrees on the first sixteen is almost
  // always one repeated value (a shelf, a studio); only a run whose tails differ is sorted
  // again, stably.
  if (text_ && width_ > 16) {
    auto tail = [&](const SortItem& it) { return &textKeys_[size_t(it.record) * width_ + 16]; };
    for (size_t b = 0; b < items.size();) {
      size_t e = b + 1;
      bool mixed = false;
      while (e < items.size() && items[e].hi == items[b].hi && items[e].lo == items[b].lo) {
        if (!mixed && std::memcmp(tail(items[e]), tail(items[b]), width_ - 16) != 0) mixed = true;
        ++e;
      }
      if (mixed)
        std::stable_sort(items.begin() + std::ptrdiff_t(b), items.begin() + std::ptrdiff_t(e),
                         [&](const SortItem& x, const SortItem& y) { return std::memcmp(tail(x), tail(y), width_ - 16) < 0; });
      b = e;
    }
  }
  order_.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) order_[i] = items[i].record;
}

void TableIndex::storeKey(uint32_t record) {
  std::string_view raw = file_.fieldBytes(record, field_);
  if (text_) {
    if (textKeys_.size() < size_t(record + 1) * width_) textKeys_.resize(size_t(record + 1) * width_);
    char* k = &textKeys_[size_t(record) * width_];
    for (size_t i = 0; i < width_; ++i) {
      unsigned char b = uint8_t(raw[i]);
      k[i] = char(collation_.weight(b == 0 ? ' ' : b));
    }
  } else {
    if (numbers_.size() <= record) numbers_.resize(record + 1);
    FieldType t = file_.fields()[size_t(field_)].type;
    numbers_[record] = t == FieldType::Date ? dateNumber(raw) : numberKey(raw);
  }
}

bool TableIndex::less(uint32_t a, uint32_t b) const {
  if (text_) {
    int c = std::memcmp(&textKeys_[size_t(a) * width_], &textKeys_[size_t(b) * width_], width_);
    if (c != 0) return c < 0;
  } else if (numbers_[a] != numbers_[b]) {
    return numbers_[a] < numbers_[b];
  }
  return a < b;
}

size_t TableIndex::lowerBoundRecord(const std::vector<uint32_t>& records, uint32_t record) const {
  auto it = std::lower_bound(records.begin(), records.end(), record,
                             [&](uint32_t a, uint32_t b) { return less(a, b); });
  return size_t(it - records.begin());
}

size_t TableIndex::positionOf(uint32_t record) const { return lowerBoundRecord(order_, record); }

void TableIndex::add(uint32_t record) {
  storeKey(record);
  order_.insert(order_.begin() + std::ptrdiff_t(positionOf(record)), record);
}

void TableIndex::remove(uint32_t record) {
  size_t pos = positionOf(record);
  if (pos < order_.size() && order_[pos] == record) order_.erase(order_.begin() + std::ptrdiff_t(pos));
}

void TableIndex::update(uint32_t record) {
  remove(record);
  add(record);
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
    key.text.assign(width_, char(collation_.weight(' ')));
    for (size_t i = 0; i < std::min(width_, bytes.size()); ++i)
      key.text[i] = char(collation_.weight(uint8_t(bytes[i])));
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
  if (text_) {
    size_t n = std::min(width_, prefixLength);
    return std::memcmp(&textKeys_[size_t(record) * width_], key.text.data(), n);
  }
  double v = numbers_[record];
  return v < key.number ? -1 : (v > key.number ? 1 : 0);
}

size_t TableIndex::lowerBound(const std::vector<uint32_t>& records, const Key& key, bool strict,
                              size_t prefixLength) const {
  auto it = std::partition_point(records.begin(), records.end(), [&](uint32_t r) {
    int c = compare(r, key, prefixLength);
    return strict ? c <= 0 : c < 0;
  });
  return size_t(it - records.begin());
}

}  // namespace store
