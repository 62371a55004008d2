// A filter condition: one comparison of a field with a constant ("Mesto='склад'",
// "Brali>80"). Written as text by the program itself, or built from a field, an operator and
// a Value when the constant comes from what a user typed.
#pragma once

#include <string>
#include <string_view>

#include "store/values/value.h"

namespace store {

enum class CompareOp { Equal, NotEqual, Greater, Less };

class Filter {
 public:
  Filter() = default;  // no condition
  // The filter language: FIELD OP CONSTANT, OP one of = <> > <, CONSTANT a quoted text
  // ('' inside stands for one quote) or a number (decimal point or comma). Field names in
  // any case, blanks around the parts. Throws StoreError on anything else.
  static Filter parse(std::string_view expression);
  static Filter compare(std::string field, CompareOp op, Value constant);

  bool empty() const { return field_.empty(); }
  const std::string& field() const { return field_; }
  CompareOp op() const { return op_; }
  const Value& constant() const { return constant_; }
  // The condition as filter text (empty for none).
  std::string text() const;

  bool operator==(const Filter&) const = default;

 private:
  std::string field_;
  CompareOp op_ = CompareOp::Equal;
  Value constant_;
};

}  // namespace store
