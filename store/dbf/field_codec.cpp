// Conversions between field bytes and values; decimals are handled as digit strings so
// that nothing is lost to binary fractions.
#include "store/dbf/field_codec.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace store::codec {
namespace {

// Decimal is the exact form that the conversions here share: digit strings with no leading zeros
// in the whole part, no trailing zeros in the fraction and no negative zero. Parsing, the integer
// and amount conversions and rounding end in normalize, and isZero and text depend on that form.
// Field bytes come in through numberOf and doubleOf, and formatNumber writes them back padded to
// the field. The refusal functions ask formatNumber for the verdict on numbers, so the message a
// user sees agrees with what can be written.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Turns "007" and "50" into "7" and "5". A part made only of zeros becomes empty, so "-0.00" ends
// as two empty strings, and the sign is dropped because isZero is tested after both strips.
void normalize(Decimal& d) {
  size_t lead = d.whole.find_first_not_of('0');
  d.whole = lead == std::string::npos ? std::string() : d.whole.substr(lead);
  size_t trail = d.fraction.find_last_not_of('0');
  d.fraction = trail == std::string::npos ? std::string() : d.fraction.substr(0, trail + 1);
  if (d.isZero()) d.negative = false;
}

// Adds one unit in the last place of `digits` (a string of decimal digits); true on carry out.
bool incrementDigits(std::string& digits) {
  // Goes from the last digit to the left while it meets nines: "199" becomes "200". "999" becomes
  // "000" and returns true; the length does not change, so the caller has to put the leading 1 in
  // front.
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  return true;
}

}  // namespace

// Accepts outer spaces, one sign, digits and at most one separator. "5," and ",5" parse with a
// comma separator; a lone sign, a lone separator, a second separator or an inner space gives
// nullopt.
std::optional<Decimal> Decimal::parse(std::string_view text, char separator) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  size_t e = text.find_last_not_of(' ');
  text = text.substr(b, e - b + 1);
  Decimal d;
  size_t i = 0;
  if (text[i] == '-' || text[i] == '+') d.negative = text[i++] == '-';
  bool seenSeparator = false, anyDigit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      (seenSeparator ? d.fraction : d.whole).push_back(c);
      anyDigit = true;
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      return std::nullopt;
    }
  }
  if (!anyDigit) return std::nullopt;
  normalize(d);
  return d;
}

Decimal Decimal::fromInteger(int64_t n) {
  Decimal d;
  d.negative = n < 0;
  // Negating in unsigned arithmetic gives the magnitude of INT64_MIN too, where -n would overflow.
  uint64_t u = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  d.whole = std::to_string(u);
  normalize(d);
  return d;
}

Decimal Decimal::fromAmount(Amount a) {
  Decimal d;
  int64_t units = a.units();
  d.negative = units < 0;
  uint64_t u = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
  d.whole = std::to_string(u / uint64_t(Amount::kScale));
  std::string frac = std::to_string(u % uint64_t(Amount::kScale));
  // The remainder needs its leading zeros back: 50 units left over become "0050" and then "005"
  // after normalize. The padding counts on a remainder of at most four digits.
  d.fraction = std::string(4 - frac.size(), '0') + frac;
  normalize(d);
  return d;
}

// Expects `decimals` of zero or more. A fraction that is already short enough is returned
// unchanged, without padding.
Decimal Decimal::rounded(int decimals) const {
  if (int(fraction.size()) <= decimals) return *this;
  Decimal r = *this;
  std::string kept = fraction.substr(0, size_t(decimals));
  char first = fraction[size_t(decimals)];
  bool restNonZero = fraction.find_first_not_of('0', size_t(decimals) + 1) != std::string::npos;
  // With no decimals kept, the digit that decides a tie is the last one of the whole part, or 0
  // when that is empty.
  char lastKept = kept.empty() ? (whole.empty() ? '0' : whole.back()) : kept.back();
  // An exact half goes up only when the last kept digit is odd: 2.5 gives 2 and 3.5 gives 4. Any
  // nonzero digit after the 5 makes it more than half, so 2.51 gives 3.
  bool up = first > '5' || (first == '5' && (restNonZero || (lastKept - '0') % 2 == 1));
  r.fraction = kept;
  if (up) {
    // Whole and fraction are joined so that a carry can cross the point. For 9.995 to two places,
    // "999" becomes "000" with a carry, then "1000", split again into "10" and "00".
    std::string digits = (r.whole.empty() ? std::string("0") : r.whole) + r.fraction;
    if (incrementDigits(digits)) digits.insert(digits.begin(), '1');
    r.whole = digits.substr(0, digits.size() - r.fraction.size());
    r.fraction = digits.substr(digits.size() - r.fraction.size());
  }
  // Rounding can leave fresh zeros or nothing at all: -0.4 to no decimals must come out as plain
  // zero, without its sign.
  normalize(r);
  return r;
}

std::string Decimal::text(char separator) const {
  if (isZero()) return "0";
  std::string s = negative ? "-" : "";
  s += whole.empty() ? "0" : whole;
  if (!fraction.empty()) {
    s.push_back(separator);
    s += fraction;
  }
  return s;
}

std::optional<int64_t> Decimal::roundedInteger() const {
  Decimal r = rounded(0);
  // Nineteen digits always fit in uint64_t, so strtoull cannot overflow after this check.
  if (r.whole.size() > 19) return std::nullopt;
  uint64_t u = r.whole.empty() ? 0 : std::strtoull(r.whole.c_str(), nullptr, 10);
  if (!r.negative && u > uint64_t(INT64_MAX)) return std::nullopt;
  // The negative side reaches one further than the positive one, which lets INT64_MIN through.
  if (r.negative && u > uint64_t(INT64_MAX) + 1) return std::nullopt;
  return r.negative ? int64_t(0 - u) : int64_t(u);
}

std::string_view trimmedText(std::string_view raw) {
  // Only the end is trimmed; leading blanks stay. The result is a view into the caller's bytes and
  // lives no longer than they do.
  size_t n = raw.size();
  while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
  return raw.substr(0, n);
}

std::optional<Decimal> numberOf(std::string_view raw) {
  std::string_view t = trimmedText(raw);
  // The length is given explicitly because a plain literal would end at the NUL and leave only the
  // space in the set.
  size_t b = t.find_first_not_of(std::string_view(" \0", 2));
  if (b == std::string_view::npos) return std::nullopt;
  return Decimal::parse(t.substr(b), '.');
}

std::optional<double> doubleOf(std::string_view raw) {
  size_t b = raw.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::nullopt;
  std::string_view t = trimmedText(raw.substr(b));
  if (t.empty()) return std::nullopt;
  // from_chars does not accept a leading plus.
  if (t.front() == '+') t.remove_prefix(1);
  // from_chars also reads words such as "inf" and "nan"; the first character rules them out here,
  // and "-inf" is caught by the isfinite test below.
  if (t.empty() || !(isDigit(t.front()) || t.front() == '-' || t.front() == '.')) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec == std::errc() && end == t.data() + t.size() && !std::isfinite(v)) return std::nullopt;
  // A parse that stops early, as "12**" does at the first asterisk, is not taken as 12: numberOf
  // sees the whole field and refuses it.
  if (ec != std::errc() || end != t.data() + t.size()) {
    // Unusual but valid forms (".5", "5.") go the slow, exact way.
    auto d = numberOf(raw);
    if (!d) return std::nullopt;
    std::string s = d->text('.');
    return std::strtod(s.c_str(), nullptr);
  }
  return v;
}

std::optional<std::string> formatNumber(const FieldInfo& field, const Decimal& value) {
  // Besides refusing to round, this keeps the count of padding zeros below from going negative.
  if (int(value.fraction.size()) > field.decimals) return std::nullopt;
  const Decimal& r = value;
  std::string s = r.negative ? "-" : "";
  s += r.whole.empty() ? "0" : r.whole;
  if (field.decimals > 0) {
    s.push_back('.');
    // With width 8 and 2 decimals, 12.5 becomes "12.50" and then gets three spaces in front.
    s += r.fraction + std::string(size_t(field.decimals) - r.fraction.size(), '0');
  }
  if (int(s.size()) > field.width) return std::nullopt;
  return std::string(size_t(field.width) - s.size(), ' ') + s;
}

std::optional<std::string> numberRefusal(const FieldInfo& field, const Decimal& value, std::string_view shown,
                                         std::string_view caption) {
  if (formatNumber(field, value)) return std::nullopt;
  std::string why = "Число «" + std::string(shown) + "» не помещается в поле «" + std::string(caption) + "»";
  // Too many decimals get an explanation of their own; a number that is merely too wide gets only
  // the general sentence.
  if (int(value.fraction.size()) > field.decimals)
    why += field.decimals == 0 ? ": в нём только целые числа"
                               : ": в нём не больше " + std::to_string(field.decimals) + " знаков после запятой";
  return why + ".";
}

std::optional<std::string> widthRefusal(const FieldInfo& field, std::string_view text, std::string_view caption) {
  switch (field.type) {
    case FieldType::Character: {
      size_t characters = 0;
      // Trailing blanks do not count against the width, since they are trimmed first.
      for (unsigned char c : trimmedText(text))
        if ((c & 0xC0) != 0x80) ++characters;  // UTF-8: count the first byte of each letter
      if (characters <= size_t(field.width)) return std::nullopt;
      return "Текст «" + std::string(text) + "» не помещается в поле «" + std::string(caption) + "»: в нём не больше " +
             std::to_string(field.width) + " знаков.";
    }
    case FieldType::Numeric:
    case FieldType::Float: {
      // Text that does not parse passes without a refusal here.
      auto d = Decimal::parse(text, ',');
      if (!d) return std::nullopt;
      return numberRefusal(field, *d, text, caption);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace store::codec
