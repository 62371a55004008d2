// Filter and locate comparisons. Text compares without trailing blanks, folded when case is
// to be ignored; a blank number or date satisfies no comparison but equality with blank.
#include "store/view/field_matcher.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "store/dbf/field_codec.h"
#include "store/store_error.h"

namespace store {
namespace {

std::string fieldLabel(const RecordStorage& file, int field) {
  return "«" + file.fields()[size_t(field)].name + "» таблицы «" + file.tableName() + "»";
}

}  // namespace

// Prepares the constant once, so that matches only has to compare bytes or doubles. The file is
// kept by reference and must outlive the matcher.
FieldMatcher::FieldMatcher(const RecordStorage& file, int field, CompareOp op, const Value& value,
                           bool caseInsensitive, bool partialKey, int currentYear)
    : file_(file), collation_(Collation::of(file.codePage())), field_(field),
      op_(op), caseInsensitive_(caseInsensitive), partialKey_(partialKey) {
  const FieldInfo& f = file.fields()[size_t(field)];
  // The deletion mark takes the record's first byte, so the fields begin one byte later.
  offset_ = 1 + f.offset;
  width_ = size_t(f.width);
  type_ = f.type;
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float:
    case FieldType::Date: kind_ = Kind::Number; break;
    case FieldType::Logical: kind_ = Kind::Logical; break;
    default: kind_ = Kind::Text; break;
  }

  if (kind_ != Kind::Number) {
    std::string utf8;
    switch (value.kind()) {
      case Value::Kind::Blank: break;
      case Value::Kind::Text: utf8 = value.asText(); break;
      case Value::Kind::Number:
        if (!std::isfinite(value.asNumber())) {  // no text is an infinity
          impossible_ = true;
          return;
        }
        // A number is compared with a text field in its filter form: 150.5 becomes "150,5".
        utf8 = value.expressionText();
        break;
      case Value::Kind::Date: utf8 = value.asDate().shortText(); break;
    }
    auto bytes = file.codePage().fromUtf8(utf8);
    if (!bytes) {
      // Greater and less need the constant's bytes, so they are refused here. Equality has an
      // answer without them: = matches no record and <> matches every one.
      if (op == CompareOp::Greater || op == CompareOp::Less)
        throw StoreError("Текст «" + utf8 + "» нельзя сравнить с полем " + fieldLabel(file, field) +
                         ": в нём есть знаки вне кодировки таблицы.");
      impossible_ = true;
      return;
    }
    // A partial key keeps its trailing blanks, since the field must begin with them too: "AB "
    // does not find "ABC".
    text_ = partialKey ? *bytes : std::string(codec::trimmedText(*bytes));
    if (kind_ == Kind::Logical && !text_.empty()) text_ = std::string(1, char(collation_.fold(uint8_t(text_[0]))));
    for (int b = 0; b < 256; ++b) {
      unsigned char c = b == 0 ? ' ' : uint8_t(b);
      fold_[b] = caseInsensitive ? collation_.fold(c) : c;
    }
    // The loop below cuts the constant to the field's width, so its length is noted first.
    // Otherwise a 12-byte constant could equal a 10-byte field that holds only its beginning.
    fitsWidth_ = text_.size() <= width_;
    // In a field of width 10, "AB" is compared over two bytes as a partial key, and otherwise over
    // all ten, eight of them blanks.
    size_t compared = partialKey ? std::min(text_.size(), width_) : width_;
    padded_.assign(compared, ' ');
    for (size_t i = 0; i < std::min(text_.size(), compared); ++i) padded_[i] = char(fold_[uint8_t(text_[i])]);
    return;
  }

  bool isDate = f.type == FieldType::Date;
  switch (value.kind()) {
    case Value::Kind::Blank: blank_ = true; break;
    case Value::Kind::Number:
      if (isDate) throw StoreError("Число нельзя сравнить с датой в поле " + fieldLabel(file, field) + ".");
      number_ = value.asNumber();
      break;
    case Value::Kind::Date:
      if (!isDate) throw StoreError("Дату нельзя сравнить с числом в поле " + fieldLabel(file, field) + ".");
      number_ = double(value.asDate().julianDay());
      break;
    case Value::Kind::Text: {
      const std::string& t = value.asText();
      // An empty or all-blank text asks for the blank value and is not parsed.
      if (t.find_first_not_of(' ') == std::string::npos) {
        blank_ = true;
      } else if (isDate) {
        auto d = parseShortDate(t, currentYear);
        if (!d) throw StoreError("«" + t + "» — неверная дата для поля " + fieldLabel(file, field) + ".");
        number_ = double(d->julianDay());
      } else {
        // The decimal comma is tried first, then the point, so "150,5" and "150.5" are both
        // accepted.
        auto d = codec::Decimal::parse(t, ',');
        if (!d) d = codec::Decimal::parse(t, '.');
        if (!d) throw StoreError("«" + t + "» — не число для поля " + fieldLabel(file, field) + ".");
        number_ = std::strtod(d->text('.').c_str(), nullptr);
      }
      break;
    }
  }
}

// The deletion mark is not looked at here, so callers test for deleted records themselves.
bool FieldMatcher::matches(std::string_view recordBytes) const {
  std::string_view bytes = recordBytes.substr(offset_, width_);
  if (kind_ == Kind::Number) return matchNumber(bytes);
  if (impossible_) return op_ == CompareOp::NotEqual;
  return matchText(bytes);
}

// Applies the operator with the field's value as a and the constant as b, so Greater holds when b
// < a.
template <typename T>
bool FieldMatcher::ordered(const T& a, const T& b) const {
  switch (op_) {
    case CompareOp::Equal: return a == b;
    case CompareOp::NotEqual: return a != b;
    case CompareOp::Greater: return b < a;
    case CompareOp::Less: return a < b;
  }
  return false;
}

// Reads padded_.size() bytes, which never exceeds the field's width. An empty partial key compares
// nothing and so equals every field.
bool FieldMatcher::equalPadded(const char* fieldBytes) const {
  const unsigned char* f = reinterpret_cast<const unsigned char*>(fieldBytes);
  for (size_t i = 0; i < padded_.size(); ++i)
    if (fold_[f[i]] != uint8_t(padded_[i])) return false;
  return true;
}

bool FieldMatcher::matchText(std::string_view fieldBytes) const {
  if (kind_ == Kind::Logical) {
    std::string_view value = codec::trimmedText(fieldBytes);
    // Only the first byte counts, folded whatever caseInsensitive_ says, just as the constant was.
    // A blank field gives an empty string, which sorts before any letter.
    std::string v = value.empty() ? std::string() : std::string(1, char(collation_.fold(uint8_t(value[0]))));
    return ordered(v, text_);
  }
  if (op_ == CompareOp::Equal || op_ == CompareOp::NotEqual) {
    bool equal = fitsWidth_ && equalPadded(fieldBytes.data());
    // For <> the left side is false, which turns the result round.
    return (op_ == CompareOp::Equal) == equal;
  }
  // Order works on the trimmed value and the unpadded constant, by collation weights when case is
  // ignored and by plain byte values otherwise. partialKey_ does not shorten the comparison here.
  std::string_view value = codec::trimmedText(fieldBytes);
  int c = caseInsensitive_ ? collation_.compareWeights(value, text_)
                           : std::string_view(value).compare(text_);
  return op_ == CompareOp::Greater ? c > 0 : c < 0;
}

bool FieldMatcher::matchNumber(std::string_view fieldBytes) const {
  std::optional<double> v;
  if (type_ == FieldType::Date) {
    // A date that does not parse leaves v empty and counts as blank.
    if (auto d = parseDbfDate(fieldBytes)) v = double(d->julianDay());
  } else {
    v = codec::doubleOf(fieldBytes);
  }
  if (blank_) {
    if (op_ == CompareOp::Equal) return !v;
    if (op_ == CompareOp::NotEqual) return v.has_value();
    return false;
  }
  // A blank field fails <> as well: a record with no number passes neither "Brali=80" nor
  // "Brali<>80", so the two do not add up to the whole table.
  if (!v) return false;
  return ordered(*v, number_);
}

}  // namespace store
