// A constant handed to the record store (a filter constant, a range key, a locate value):
// text, number or date. It is only ever compared, never read as part of an expression, so
// every character a user typed, a quote included, is an ordinary character.
#pragma once

#include <string>
#include <variant>

#include "store/values/amount.h"
#include "store/values/date.h"

namespace store {

class Value {
 public:
  Value() = default;  // blank: an empty text, a blank number or date
  static Value text(std::string utf8) { return Value(Kind::Text, std::move(utf8)); }
  static Value number(double n);
  static Value amount(Amount a);
  static Value integer(int64_t n) { return number(static_cast<double>(n)); }
  static Value date(Date d);

  enum class Kind { Blank, Text, Number, Date };
  Kind kind() const { return kind_; }
  const std::string& asText() const { return text_; }  // UTF-8
  double asNumber() const { return number_; }
  const Date& asDate() const { return date_; }

  // As it stands in filter text: 'text' with inner quotes doubled, 80, 150,5 or '01.03.04'.
  std::string expressionText() const;

  bool operator==(const Value&) const = default;

 private:
  Value(Kind k, std::string t) : kind_(k), text_(std::move(t)) {}
  Kind kind_ = Kind::Blank;
  std::string text_;
  double number_ = 0;
  Date date_;
};

}  // namespace store
