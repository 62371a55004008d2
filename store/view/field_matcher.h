// One comparison of a record's field with a Value: the test behind filters and locate.
#pragma once

#include <string>
#include <string_view>

#include "store/values/collation.h"
#include "store/storage/record_storage.h"
#include "store/values/filter.h"
#include "store/values/value.h"

namespace store {

class FieldMatcher {
 public:
  // Throws StoreError when the value cannot be compared with the field (a text that is no
  // number for a numeric field, no date for a date field).
  FieldMatcher(const RecordStorage& file, int field, CompareOp op, const Value& value,
               bool caseInsensitive, bool partialKey, int currentYear);

  int field() const { return field_; }
  bool matches(std::string_view recordBytes) const;

 private:
  enum class Kind { Text, Number, Logical };
  bool matchText(std::string_view fieldBytes) const;
  bool equalPadded(const char* fieldBytes) const;
  bool matchNumber(std::string_view fieldBytes) const;
  template <typename T> bool ordered(const T& a, const T& b) const;

  const RecordStorage& file_;
  const Collation& collation_;
  int field_;
  size_t offset_, width_;
  FieldType type_;
  Kind kind_;
  CompareOp op_;
  bool caseInsensitive_, partialKey_;
  bool impossible_ = false;  // a text the table's code page cannot hold equals nothing
  std::string text_;         // the constant in the table's code page
  // Equality is tested over the whole width: the constant folded (or not) and padded with
  // blanks, each field byte mapped through fold_ (NUL read as a blank) before comparing.
  std::string padded_;
  bool fitsWidth_ = true;
  unsigned char fold_[256];
  bool blank_ = false;       // a blank number or date
  double number_ = 0;
};

}  // namespace store
