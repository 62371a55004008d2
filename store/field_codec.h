// The bytes of one dBASE field and the values the store hands out: trimmed text, decimal
// numbers kept exact as digit strings, dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/amount.h"
#include "store/dbf_file.h"

namespace store::codec {

// A decimal number as digits, exact whatever its size.
struct Decimal {
  bool negative = false;
  std::string whole;     // no leading zeros; empty for zero
  std::string fraction;  // no trailing zeros

  static std::optional<Decimal> parse(std::string_view text, char separator);
  static Decimal fromInteger(int64_t n);
  static Decimal fromAmount(Amount a);
  bool isZero() const { return whole.empty() && fraction.empty(); }
  // Rounded to `decimals` places, halves to even.
  Decimal rounded(int decimals) const;
  // Shortest form with the separator.
  std::string text(char separator) const;
  // Whole value, halves to even; nullopt beyond int64.
  std::optional<int64_t> roundedInteger() const;
};

// Character field bytes without trailing blanks and NULs.
std::string_view trimmedText(std::string_view raw);

// A numeric field: nullopt for blanks and dirty bytes ("**", NULs).
std::optional<Decimal> numberOf(std::string_view raw);
// The value for ordering and filter comparisons; nullopt when blank.
std::optional<double> doubleOf(std::string_view raw);

// The field's bytes for a number: right-justified with the field's decimals (rounded half
// to even). nullopt when it does not fit the width.
std::optional<std::string> formatNumber(const FieldInfo& field, const Decimal& value);

}  // namespace store::codec
