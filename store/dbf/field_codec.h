// The bytes of one dBASE field and the values the store hands out: trimmed text, decimal
// numbers kept exact as digit strings, dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/values/amount.h"
#include "store/dbf/dbf_file.h"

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

// The field's bytes for a number: right-justified with the field's decimals. nullopt when
// it does not fit the width or has more decimals than the field: a table of another shop
// may have narrower fields than ours, and a value is never cut or rounded to fit one.
std::optional<std::string> formatNumber(const FieldInfo& field, const Decimal& value);

// Why a value cannot go into the field whole, naming the field as the user knows it
// (`caption`: a box's caption, a column title, or the field's name); nullopt when it fits.
// Text is counted in characters (every code page of a table is single-byte); number text is
// written with a decimal comma. Text that is no number, or no date, is left to the
// conversion that follows.
std::optional<std::string> widthRefusal(const FieldInfo& field, std::string_view text, std::string_view caption);
std::optional<std::string> numberRefusal(const FieldInfo& field, const Decimal& value, std::string_view shown,
                                         std::string_view caption);

}  // namespace store::codec
