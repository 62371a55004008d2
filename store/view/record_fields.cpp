// Reading a record's fields out of its bytes, with the messages for a value that is not what
// its field should hold.
#include "store/view/record_fields.h"

#include "store/dbf/field_codec.h"
#include "store/store_error.h"

namespace store::fields {

std::string text(const RecordStorage& file, std::string_view bytes, int field) {
  if (bytes.empty()) return {};
  const FieldInfo& f = file.fields()[size_t(field)];
  // The 1 skips the deletion flag at the head of the record, so a field at offset 0 with width 8
  // is bytes 1 to 8. The view points into `bytes` and copies nothing.
  std::string_view raw = bytes.substr(1 + f.offset, size_t(f.width));
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float: {
      auto d = codec::numberOf(raw);
      // Bytes that do not read as a number give empty text and no error, so a grid shows them like
      // a blank field.
      return d ? d->text(',') : std::string();
    }
    case FieldType::Date: {
      auto d = parseDbfDate(raw);
      return d ? d->shortText() : std::string();
    }
    default:
      return file.codePage().toUtf8(codec::trimmedText(raw));
  }
}

int64_t integer(const RecordStorage& file, std::string_view bytes, int i) {
  if (bytes.empty()) return 0;
  const FieldInfo& f = file.fields()[size_t(i)];
  std::optional<codec::Decimal> d;
  if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
    d = codec::numberOf(bytes.substr(1 + f.offset, size_t(f.width)));
    // A numeric field without a readable number counts as 0; only the branch below, for the other
    // types, throws on text that is not a number.
    if (!d) return 0;
  } else {
    // Going through text() gives the parser and the message the same converted and trimmed string.
    std::string t = text(file, bytes, i);
    if (t.empty()) return 0;
    d = codec::Decimal::parse(t, ',');
    if (!d) throw StoreError("Поле «" + f.name + "» («" + t + "») не число.");
  }
  // An empty result here means the rounded value does not fit, which is reported rather than cut
  // short.
  auto n = d->roundedInteger();
  if (!n) throw StoreError("Число в поле «" + f.name + "» слишком велико.");
  return *n;
}

Amount amount(const RecordStorage& file, std::string_view bytes, int i) {
  if (bytes.empty()) return Amount();
  const FieldInfo& f = file.fields()[size_t(i)];
  bool numeric = f.type == FieldType::Numeric || f.type == FieldType::Float;
  if (numeric) {
    // Parsed straight from the stored bytes, whose decimal separator is a point; text() would hand
    // the number back with a comma.
    Amount::Parsed p = Amount::parse(codec::trimmedText(bytes.substr(1 + f.offset, size_t(f.width))), '.');
    if (p.amount) return *p.amount;
    if (p.error == Amount::ParseError::OutOfRange)
      throw StoreError("Сумма в поле «" + f.name + "» выходит за допустимые пределы.");
    // Blank or unreadable digits end here as the default Amount; of the parse errors, only a value
    // out of range stops the caller.
    return Amount();
  }
  std::string t = text(file, bytes, i);
  Amount::Parsed p = Amount::parse(t, ',');
  if (p.amount) return *p.amount;
  if (p.error == Amount::ParseError::OutOfRange)
    throw StoreError("Сумма в поле «" + f.name + "» выходит за допустимые пределы.");
  if (p.error == Amount::ParseError::NotANumber && !numeric)
    throw StoreError("Поле «" + f.name + "» («" + t + "») не сумма.");
  return Amount();
}

std::optional<Date> date(const RecordStorage& file, std::string_view bytes, int i, const platform::Clock& clock) {
  if (bytes.empty()) return std::nullopt;
  const FieldInfo& f = file.fields()[size_t(i)];
  // An unreadable date in a date field is simply no date, while in a field of another type,
  // non-empty text that is no date throws below.
  if (f.type == FieldType::Date) return parseDbfDate(bytes.substr(1 + f.offset, size_t(f.width)));
  std::string t = text(file, bytes, i);
  if (t.empty()) return std::nullopt;
  auto d = parseShortDate(t, clock.now().year);
  if (!d) throw StoreError("Поле «" + f.name + "» («" + t + "») не дата.");
  return d;
}

bool isBlank(const RecordStorage& file, std::string_view bytes, int i) {
  if (bytes.empty()) return true;
  const FieldInfo& f = file.fields()[size_t(i)];
  std::string_view raw = bytes.substr(1 + f.offset, size_t(f.width));
  switch (f.type) {
    case FieldType::Numeric:
    // Blank means that no value can be read, not that the bytes are spaces, which keeps this in
    // step with text() returning an empty string.
    case FieldType::Float: return !codec::numberOf(raw);
    case FieldType::Date: return !parseDbfDate(raw);
    default: return codec::trimmedText(raw).empty();
  }
}

}  // namespace store::fields
