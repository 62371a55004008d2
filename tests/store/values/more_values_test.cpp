// Money and dates checked against plain models over many values: amounts typed with any
// number of decimals, every day of the calendar, every two-digit year in every current year.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/values/filter.h"
#include "store/values/collation.h"
#include "store/values/text_fold.h"

namespace {

using store::Amount;
using store::Date;
using Int128 = __int128;

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// The amount of a decimal text by exact integer arithmetic: all digits as one whole number,
// then divided down to four decimals with halves to even. Texts stay below 37 digits.
std::optional<int64_t> modelUnits(bool negative, const std::string& whole, const std::string& fraction) {
  Int128 all = 0;
  for (char c : whole + fraction) all = all * 10 + (c - '0');
  int decimals = int(fraction.size());
  while (decimals < 4) all *= 10, ++decimals;
  Int128 divisor = 1;
  for (int i = 4; i < decimals; ++i) divisor *= 10;
  Int128 q = all / divisor, r = all % divisor;
  if (r * 2 > divisor || (r * 2 == divisor && q % 2 != 0)) ++q;
  if (negative) q = -q;
  if (q < kMin || q > kMax) return std::nullopt;
  return int64_t(q);
}

std::string digitsOf(std::mt19937_64& random, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += char('0' + random() % 10);
  return s;
}

TEST(AmountModel, TypedAmountsRoundHalfToEvenAtTheFifthDecimal) {
  std::mt19937_64 random(20261221);
  for (int n = 0; n < 200000; ++n) {
    bool negative = random() % 2;
    std::string whole = digitsOf(random, int(random() % 18));
    std::string fraction = digitsOf(random, int(random() % 12));
    // Halves and near-halves at the fifth decimal are where rounding goes wrong.
    if (fraction.size() > 4 && random() % 3 == 0) {
      fraction[4] = '5';
      for (size_t i = 5; i < fraction.size(); ++i) fraction[i] = random() % 4 == 0 ? '1' : '0';
    }
    if (whole.empty() && fraction.empty()) whole = "0";
    std::string text = (negative ? "-" : "") + whole;
    if (!fraction.empty() || random() % 2) text += "," + fraction;
    Amount::Parsed p = Amount::parse(text);
    std::optional<int64_t> want = modelUnits(negative, whole, fraction);
    if (!want) {
      EXPECT_FALSE(p.amount) << text;
      EXPECT_EQ(p.error, Amount::ParseError::OutOfRange) << text;
      continue;
    }
    ASSERT_TRUE(p.amount) << text;
    ASSERT_EQ(p.amount->units(), *want) << text;
  }
}

TEST(AmountModel, CurrencyTextReadsBackToTheSameAmount) {
  std::mt19937_64 random(7);
  std::vector<int64_t> units = {0, 1, -1, 10000, -10000, 5, 50, 500, 5000, kMin, kMax, kMin + 1, kMax - 1};
  for (int n = 0; n < 100000; ++n) {
    int64_t u = int64_t(random());
    units.push_back(n % 2 ? u : u % 100000000);
  }
  for (int64_t u : units) {
    std::string text = Amount::fromUnits(u).text();
    Amount::Parsed p = Amount::parse(text);
    ASSERT_TRUE(p.amount) << text;
    ASSERT_EQ(p.amount->units(), u) << text;
    // Shortest form: no trailing zero after the comma, no comma without decimals.
    if (text.find(',') != std::string::npos) {
      ASSERT_NE(text.back(), '0') << text;
    }
    ASSERT_NE(text.back(), ',') << text;
  }
}

TEST(DateModel, EveryDayFromYearOneToNineThousandNineHundredNinetyNine) {
  // 1 January 2000 is Julian day 2451545.
  EXPECT_EQ((Date{2000, 1, 1}.julianDay()), 2451545);
  int64_t expected = Date{1, 1, 1}.julianDay();
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= Date::daysInMonth(y, m); ++d) {
        const Date date{y, m, d};
        ASSERT_EQ(date.julianDay(), expected) << y << "-" << m << "-" << d;
        ASSERT_EQ(Date::fromJulianDay(expected), date) << expected;
        ++expected;
      }
    }
  }
}

TEST(DateModel, TwoDigitYearFallsInTheHundredYearsFromFiftyBack) {
  for (int current = 100; current <= 9949; ++current) {
    for (int yy = 0; yy < 100; ++yy) {
      int year = store::windowYear(yy, current);
      ASSERT_GE(year, current - 50) << yy << " in " << current;
      ASSERT_LE(year, current + 49) << yy << " in " << current;
      ASSERT_EQ(year % 100, yy) << yy << " in " << current;
    }
  }
}

}  // namespace

namespace {

// Tables copied from other machines may be Windows-1252; their Latin letters beyond Latin-1
// (Š, Œ, Ž, Ÿ) have lower-case forms in the same page and must match them.
TEST(TextFoldLatin, LettersOfWindows1252MatchTheirSmallForms) {
  EXPECT_TRUE(store::equalsIgnoreCase("ŠKODA ŽIŽEK ŒUVRE Ÿ", "škoda žižek œuvre ÿ"));
  const store::Collation& c = store::Collation::of(platform::CodePage::windows1252());
  const std::pair<unsigned char, unsigned char> pairs[] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
  for (auto [upper, lower] : pairs) EXPECT_EQ(c.fold(upper), lower) << int(upper);
}

}  // namespace
