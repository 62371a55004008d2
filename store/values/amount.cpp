// Money as a whole count of ten-thousandths: parsing typed and stored text, currency text and
// arithmetic that refuses to wrap round.
#include "store/values/amount.h"

#include <limits>

#include "store/store_error.h"

namespace store {
namespace {

using Int128 = __int128;
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

[[noreturn]] void outOfRange() { throw StoreError("Сумма выходит за допустимые пределы"); }

int64_t checked(Int128 v) {
  if (v < kMin || v > kMax) outOfRange();
  return int64_t(v);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// q is the truncated quotient, r the remainder of n / d; brings q to the nearest whole number,
// halves to even.
Int128 roundHalfEven(Int128 q, Int128 r, Int128 d) {
  if (r == 0) return q;
  Int128 absR = r < 0 ? -r : r;
  Int128 absD = d < 0 ? -d : d;
  bool negative = (r < 0) != (d < 0);
  Int128 twice = absR * 2;
  bool up = twice > absD || (twice == absD && (q % 2 != 0));
  if (up) q += negative ? -1 : 1;
  return q;
}

}  // namespace

Amount Amount::fromRoubles(int64_t roubles) { return Amount(checked(Int128(roubles) * kScale)); }

Amount::Parsed Amount::parse(std::string_view text, char separator) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  Parsed result;
  if (text.empty()) return result;
  result.error = ParseError::NotANumber;

  size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';

  // Anything beyond this many units is out of range whatever the sign; the cap keeps the
  // accumulator from overflowing on absurdly long digit strings.
  constexpr Int128 kCap = Int128(kMax) * 4;
  Int128 units = 0;
  int digits = 0, decimals = 0;
  bool seenSeparator = false;
  // The decimals past the fourth: the first of them, and whether any later one is nonzero.
  int fifth = -1;
  bool restNonzero = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      ++digits;
      int d = c - '0';
      if (!seenSeparator) {
        units = units * 10 + d;
        if (units > kCap) units = kCap;
      } else if (decimals < 4) {
        ++decimals;
        units = units * 10 + d;
        if (units > kCap) units = kCap;
      } else if (fifth < 0) {
        fifth = d;
      } else if (d != 0) {
        restNonzero = true;
      }
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      return result;
    }
  }
  if (digits == 0) return result;
  for (; decimals < 4; ++decimals) {
    units *= 10;
    if (units > kCap) units = kCap;
  }
  if (fifth > 5 || (fifth == 5 && (restNonzero || units % 2 != 0))) ++units;
  if (negative) units = -units;
  if (units < kMin || units > kMax) {
    result.error = ParseError::OutOfRange;
    return result;
  }
  result.amount = Amount(int64_t(units));
  return result;
}

std::string Amount::text() const {
  // Work on the magnitude unsigned, so that the smallest amount has a magnitude too.
  uint64_t magnitude = units_ < 0 ? uint64_t(0) - uint64_t(units_) : uint64_t(units_);
  std::string out = units_ < 0 ? "-" : "";
  out += std::to_string(magnitude / kScale);
  unsigned fraction = unsigned(magnitude % kScale);
  if (fraction != 0) {
    char digits[5] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                      char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
    std::string decimals(digits);
    while (decimals.back() == '0') decimals.pop_back();
    out += ',';
    out += decimals;
  }
  return out;
}

int64_t Amount::roundedRoubles() const {
  return int64_t(roundHalfEven(units_ / kScale, units_ % kScale, kScale));
}

Amount Amount::operator+(Amount other) const { return Amount(checked(Int128(units_) + other.units_)); }
Amount Amount::operator-(Amount other) const { return Amount(checked(Int128(units_) - other.units_)); }
Amount Amount::operator-() const { return Amount(checked(-Int128(units_))); }
Amount Amount::times(int64_t factor) const { return Amount(checked(Int128(units_) * factor)); }

Amount Amount::mulDiv(int64_t numerator, int64_t denominator) const {
  if (denominator == 0) throw StoreError("Деление суммы на ноль");
  // |units × numerator| < 2^126, so the product and the quotient fit without overflow.
  Int128 product = Int128(units_) * numerator;
  return Amount(checked(roundHalfEven(product / denominator, product % denominator, denominator)));
}

}  // namespace store
