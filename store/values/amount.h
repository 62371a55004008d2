// Money: a whole count of ten-thousandths of a rouble, with arithmetic that refuses to wrap.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

class Amount {
 public:
  static constexpr int64_t kScale = 10000;

  constexpr Amount() = default;
  static constexpr Amount fromUnits(int64_t tenThousandths) { return Amount(tenThousandths); }
  // Whole roubles; throws StoreError when out of range.
  static Amount fromRoubles(int64_t roubles);

  enum class ParseError { Empty, NotANumber, OutOfRange };
  struct Parsed;  // defined below, where Amount is complete
  // Decimal text with `separator` (a comma in everything the staff types; a point in table
  // files): optional blanks around, an optional sign, digits, at most one separator. Brought
  // to four decimals half to even at the fifth. Anything else is NotANumber.
  static Parsed parse(std::string_view text, char separator = ',');

  constexpr int64_t units() const { return units_; }

  // Currency text: the shortest decimal form, decimal comma, no thousands separator
  // ("22,5", "-150,5", "0").
  std::string text() const;

  // The amount rounded to whole roubles, halves to even.
  int64_t roundedRoubles() const;

  // Checked arithmetic: every result out of range throws StoreError.
  Amount operator+(Amount other) const;
  Amount operator-(Amount other) const;
  Amount operator-() const;
  Amount& operator+=(Amount other) { return *this = *this + other; }
  Amount& operator-=(Amount other) { return *this = *this - other; }
  Amount times(int64_t factor) const;
  // this × numerator / denominator, halves to even (a price less a discount in percent).
  Amount mulDiv(int64_t numerator, int64_t denominator) const;

  constexpr auto operator<=>(const Amount&) const = default;

 private:
  constexpr explicit Amount(int64_t units) : units_(units) {}
  int64_t units_ = 0;
};

// The amount, or why there is none (error is meaningful only without an amount).
struct Amount::Parsed {
  std::optional<Amount> amount;
  ParseError error = ParseError::Empty;
};

}  // namespace store
