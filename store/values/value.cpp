// Constants handed to the record store and their form in filter text.
#include "store/values/value.h"

#include <charconv>
#include <cmath>

namespace store {

Value Value::number(double n) {
  Value v;
  v.kind_ = Kind::Number;
  v.number_ = n;
  return v;
}

Value Value::amount(Amount a) { return number(double(a.units()) / double(Amount::kScale)); }

Value Value::date(Date d) {
  Value v;
  v.kind_ = Kind::Date;
  v.date_ = d;
  return v;
}

std::string Value::expressionText() const {
  switch (kind_) {
    case Kind::Blank:
      return "''";
    case Kind::Text: {
      std::string out = "'";
      for (char c : text_) {
        out += c;
        if (c == '\'') out += '\'';
      }
      return out + "'";
    }
    case Kind::Number: {
      if (!std::isfinite(number_)) return "0";
      // The shortest digits that read back as the same number, never in exponent form:
      // the filter language has none.
      char buffer[400];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number_, std::chars_format::fixed);
      std::string out(buffer, ec == std::errc() ? end : buffer);
      for (char& c : out)
        if (c == '.') c = ',';
      return out;
    }
    case Kind::Date: {
      std::string out = "'";
      out += date_.shortText();
      out += '\'';
      return out;
    }
  }
  return {};
}

}  // namespace store
