// Money: parsing with exact half-to-even rounding, currency text and arithmetic that refuses
// to wrap round.
#include "store/values/amount.h"

#include <gtest/gtest.h>

#include <limits>

#include "store/store_error.h"

namespace {

using store::Amount;
using store::StoreError;
using E = Amount::ParseError;

// Amounts are counted in ten-thousandths of a rouble held in 64 bits, so the limits are
// -922337203685477,5808 and 922337203685477,5807. The negative side reaches one unit further,
// which several cases below depend on.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Parsing reports a bad text through Parsed::error instead of throwing. Digits past the fourth
// decimal decide the rounding however many there are: 12,345650001 is just over half and goes up,
// while 12,3456499999999 is just under and stays. The range check has to follow the rounding, as
// 922337203685477,58075 fits until its half rounds up from the odd 7.
TEST(Amount, Parse) {
  struct Case {
    const char* text;
    char separator;
    // Holds the expected units, or nothing when the text must be refused; error is compared only
    // in the second case.
    std::optional<int64_t> units;
    E error;
  } cases[] = {
      {"150", ',', 1500000, {}},
      {" 150 ", ',', 1500000, {}},
      {"\t-150,5 ", ',', -1505000, {}},
      {"+22,5", ',', 225000, {}},
      {",5", ',', 5000, {}},
      {"5,", ',', 50000, {}},
      {"0,0001", ',', 1, {}},
      {"12,34565", ',', 123456, {}},      // half, 6 even: stays
      {"12,34575", ',', 123458, {}},      // half, 7 odd: up
      {"12,345650001", ',', 123457, {}},  // more than half
      {"12,3456499999999", ',', 123456, {}},
      {"-12,34575", ',', -123458, {}},
      {"-0,00005", ',', 0, {}},
      {"0,00015", ',', 2, {}},
      {"12.5", '.', 125000, {}},
      {"000000000000000000000000000001", ',', 10000, {}},
      {"922337203685477,5807", ',', kMax, {}},
      {"-922337203685477,5808", ',', kMin, {}},
      {"922337203685477,58065", ',', kMax - 1, {}},  // half, 6 even: stays
      {"", ',', {}, E::Empty},
      {" ", ',', {}, E::Empty},
      {"12.5", ',', {}, E::NotANumber},
      {"12,5", '.', {}, E::NotANumber},
      {"abc", ',', {}, E::NotANumber},
      {"1,2,3", ',', {}, E::NotANumber},
      {"1 000", ',', {}, E::NotANumber},
      {"-", ',', {}, E::NotANumber},
      {",", ',', {}, E::NotANumber},
      {"--1", ',', {}, E::NotANumber},
      {"1e5", ',', {}, E::NotANumber},
      {"922337203685477,5808", ',', {}, E::OutOfRange},
      {"922337203685477,58075", ',', {}, E::OutOfRange},  // rounds past the largest
      {"-922337203685477,5809", ',', {}, E::OutOfRange},
      {"99999999999999999999999999999999999999999999", ',', {}, E::OutOfRange},
  };
  for (const Case& c : cases) {
    Amount::Parsed p = Amount::parse(c.text, c.separator);
    if (c.units) {
      // ASSERT rather than EXPECT, because the next line dereferences the amount.
      ASSERT_TRUE(p.amount) << '"' << c.text << '"';
      EXPECT_EQ(p.amount->units(), *c.units) << '"' << c.text << '"';
    } else {
      EXPECT_FALSE(p.amount) << '"' << c.text << '"';
      EXPECT_EQ(p.error, c.error) << '"' << c.text << '"';
    }
  }
}

// Trailing zeros of the fraction are dropped, and the separator with them when nothing is left:
// 225000 units give 22,5 and 1500000 give 150. For kMin the sign cannot be handled by plain
// negation, since its magnitude does not fit in a signed 64-bit integer.
TEST(Amount, Text) {
  struct Case {
    int64_t units;
    const char* text;
  } cases[] = {
      {0, "0"},         {225000, "22,5"}, {-1505000, "-150,5"}, {1, "0,0001"},
      {-1, "-0,0001"},  {1500000, "150"}, {123456, "12,3456"},  {10000000000, "1000000"},
      {kMin, "-922337203685477,5808"},    {kMax, "922337203685477,5807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Amount::fromUnits(c.units).text(), c.text);
    // Currency text reads back as the same amount.
    EXPECT_EQ(Amount::parse(c.text).amount, Amount::fromUnits(c.units)) << c.text;
  }
}

// Exactly half goes to the even rouble: 25000 units are 2,5 and give 2, 35000 are 3,5 and give 4.
// One unit more, 25001, is over half and gives 3. Both limits have a fraction of about 0,58, so
// they round away from zero.
TEST(Amount, RoundedRoublesHalfToEven) {
  struct Case {
    int64_t units;
    int64_t roubles;
  } cases[] = {{25000, 2},  {35000, 4},   {25001, 3},   {24999, 2},  {-25000, -2},
               {-35000, -4}, {-25001, -3}, {4999, 0},    {0, 0},      {kMin, -922337203685478},
               {kMax, 922337203685478}};
  for (const Case& c : cases) EXPECT_EQ(Amount::fromUnits(c.units).roundedRoubles(), c.roubles) << c.units;
}

TEST(Amount, CheckedArithmetic) {
  const Amount max = Amount::fromUnits(kMax), min = Amount::fromUnits(kMin);
  const Amount one = Amount::fromUnits(1);
  EXPECT_EQ((Amount::fromRoubles(80) + Amount::fromUnits(5000)).text(), "80,5");
  EXPECT_EQ((Amount::fromRoubles(80) - Amount::fromRoubles(100)).text(), "-20");
  EXPECT_EQ(Amount::fromRoubles(15).times(3).text(), "45");
  // Evaluated from the left: max - max is 0, and adding min then lands exactly on the lower limit
  // without being refused.
  EXPECT_EQ((max - max + min).units(), kMin);

  EXPECT_THROW(max + one, StoreError);
  EXPECT_THROW(min - one, StoreError);
  // Negating the lower limit would need kMax + 1, and so would multiplying it by -1.
  EXPECT_THROW(-min, StoreError);
  EXPECT_THROW(max.times(2), StoreError);
  EXPECT_THROW(min.times(-1), StoreError);
  // kMax / 10000 is 922337203685477, the most whole roubles that fit; one more overflows when
  // converted to units.
  EXPECT_THROW(Amount::fromRoubles(kMax / 10000 + 1), StoreError);
  Amount a = max;
  // The sum must be checked before it is stored, so that a refused += leaves the left operand as
  // it was.
  EXPECT_THROW(a += one, StoreError);
  EXPECT_EQ(a, max);  // unchanged after the refusal
  // The throw itself is asserted above; this block pins the exact message text.
  try {
    (void)(max + one);
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Сумма выходит за допустимые пределы");
  }
}

// Multiplies by the first argument and divides by the second, rounding once at the end: 25 roubles
// are 250000 units, times 90 over 100 gives 225000, or 22,5. The sign of the result comes from all
// three numbers, and halves go to even on both sides of zero, so -2,5 gives -2.
TEST(Amount, MulDivRoundsHalfToEven) {
  const Amount r25 = Amount::fromRoubles(25);
  EXPECT_EQ(r25.mulDiv(90, 100).text(), "22,5");
  EXPECT_EQ(Amount::fromUnits(5).mulDiv(1, 2).units(), 2);     // 2,5 -> 2
  EXPECT_EQ(Amount::fromUnits(7).mulDiv(1, 2).units(), 4);     // 3,5 -> 4
  EXPECT_EQ(Amount::fromUnits(-5).mulDiv(1, 2).units(), -2);
  EXPECT_EQ(Amount::fromUnits(5).mulDiv(-1, 2).units(), -2);
  EXPECT_EQ(Amount::fromUnits(-7).mulDiv(1, -2).units(), 4);
  // Remainders other than half go to the nearest unit: 10/3 is 3,33 and gives 3, 20/3 is 6,67 and
  // gives 7.
  EXPECT_EQ(Amount::fromUnits(10).mulDiv(1, 3).units(), 3);
  EXPECT_EQ(Amount::fromUnits(20).mulDiv(1, 3).units(), 7);
  // The intermediate product may exceed 64 bits when the result does not.
  const Amount max = Amount::fromUnits(kMax);
  // The product here is close to 2 to the power 126, so it needs a wider intermediate than int64_t
  // although the quotient is max again.
  EXPECT_EQ(max.mulDiv(kMax, kMax), max);
  EXPECT_EQ(max.mulDiv(3, 4).units(), 6917529027641081855);  // ×0,75, 0,25 left over: down
  // The limit applies to the final quotient: twice max does not fit, nor does kMin with its sign
  // turned. A zero divisor is refused with the same exception type instead of reaching the
  // division.
  EXPECT_THROW(max.mulDiv(2, 1), StoreError);
  EXPECT_THROW(Amount::fromUnits(kMin).mulDiv(1, -1), StoreError);
  EXPECT_THROW(r25.mulDiv(1, 0), StoreError);
}

}  // namespace
