// In-memory index tags. Text keys are the field's bytes mapped to sort weights, so ordering
// is a plain byte comparison; numbers and dates are doubles, a blank one lowest of all.
#include "store/table_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "store/field_codec.h"

namespace store {
namespace {

constexpr double kBlank = -std::numeric_limits<double>::infinity();

double dateNumber(std::string_view raw) {
  auto d = parseDbfDate(raw);
  return d ? double(d->julianDay()) : kBlank;
}

}  // namespace

TableIndex::TableIndex(const DbfFile& file, int field, const Collation& collation)
    : file_(file), field_(field), collation_(collation) {
  const FieldInfo& f = file.fields()[size_t(field)];
  text_ = f.type == FieldType::Character || f.type == FieldType::Logical || f.type == FieldType::Memo;
  width_ = size_t(f.width);
  uint32_t n = file.recordCount();
  if (text_) textKeys_.resize(size_t(n) * width_);
  else numbers_.resize(n);
  for (uint32_t r = 0; r < n; ++r) storeKey(r);

  std::vector<uint32_t> live;
  live.reserve(n);
  for (uint32_t r = 0; r < n; ++r)
    if (!file.isDeleted(r)) live.push_back(r);
  if (text_) {
    // Sorting on an eight-byte prefix first keeps the sort of 100,000 titles quick.
    struct Item { uint64_t prefix; uint32_t record; };
    std::vector<Item> items(live.size());
    size_t prefixBytes = std::min<size_t>(8, width_);
    for (size_t i = 0; i < live.size(); ++i) {
      const unsigned char* k = reinterpret_cast<const unsigned char*>(&textKeys_[size_t(live[i]) * width_]);
      uint64_t p = 0;
      for (size_t j = 0; j < 8; ++j) p = (p << 8) | (j < prefixBytes ? k[j] : 0);
      items[i] = {p, live[i]};
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      if (width_ > 8) {
        int c = std::memcmp(&textKeys_[size_t(a.record) * width_ + 8], &textKeys_[size_t(b.record) * width_ + 8], width_ - 8);
        if (c != 0) return c < 0;
      }
      return a.record < b.record;
    });
    order_.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) order_[i] = items[i].record;
  } else {
    order_ = std::move(live);
    std::stable_sort(order_.begin(), order_.end(),
                     [&](uint32_t a, uint32_t b) { return numbers_[a] < numbers_[b]; });
  }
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
    if (t == FieldType::Date) {
      numbers_[record] = dateNumber(raw);
    } else {
      auto v = codec::doubleOf(raw);
      numbers_[record] = v ? *v : kBlank;
    }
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

size_t TableIndex::positionOf(uint32_t record) const {
  auto it = std::lower_bound(order_.begin(), order_.end(), record,
                             [&](uint32_t a, uint32_t b) { return less(a, b); });
  return size_t(it - order_.begin());
}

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
      bytes = codec::Decimal::parse(std::to_string(value.asNumber()), '.')->text(',');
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
    case Value::Kind::Blank: key.number = kBlank; break;
    case Value::Kind::Number: key.number = value.asNumber(); break;
    case Value::Kind::Date: key.number = double(value.asDate().julianDay()); break;
    case Value::Kind::Text: {
      if (t == FieldType::Date) {
        if (value.asText().find_first_not_of(' ') == std::string::npos) { key.number = kBlank; break; }
        auto d = parseShortDate(value.asText(), currentYear);
        if (!d) return std::nullopt;
        key.number = double(d->julianDay());
      } else {
        if (value.asText().find_first_not_of(' ') == std::string::npos) { key.number = kBlank; break; }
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
