// Dates: the sliding century, the short text staff type, dBASE date bytes and day arithmetic.
#include "store/values/date.h"

#include <gtest/gtest.h>

namespace {

using store::Date;

// A two-digit year falls in the hundred years from current - 50 to current + 49. For 2026 that is
// 1976 to 2075, so 76 gives 1976 and 75 gives 2075. For 2051 the window starts at 2001, which
// pushes 0 on to 2100.
TEST(Date, WindowYear) {
  struct Case {
    int yy, current, year;
  } cases[] = {{76, 2026, 1976}, {75, 2026, 2075}, {50, 2026, 2050}, {0, 2026, 2000},
               {99, 2026, 1999}, {4, 2004, 2004},  {54, 2004, 1954}, {53, 2004, 2053},
               {0, 2050, 2000},  {99, 2050, 2099}, {0, 2051, 2100}};
  for (const Case& c : cases) EXPECT_EQ(store::windowYear(c.yy, c.current), c.year) << c.yy << " " << c.current;
}

// Day and month take one or two digits, the year exactly two or four. Two-digit years go through
// the window for 2026, four-digit ones are taken as written. Spaces may surround a part but not
// split it, so " 1 . 3 . 04 " is read and "1 1.3.04" is not. A date missing from the calendar
// gives no value instead of rolling over: 31.02.99 does not become a day in March.
TEST(Date, ParseShortDate) {
  struct Case {
    const char* text;
    std::optional<Date> date;
  } cases[] = {
      {"01.03.04", Date{2004, 3, 1}},
      {"1.3.04", Date{2004, 3, 1}},
      {" 1 . 3 . 04 ", Date{2004, 3, 1}},
      {"29.02.00", Date{2000, 2, 29}},
      {"29.02.2004", Date{2004, 2, 29}},
      {"31.12.76", Date{1976, 12, 31}},
      {"01.01.75", Date{2075, 1, 1}},
      {"31.02.99", std::nullopt},
      {"29.02.03", std::nullopt},
      {"30.02.04", std::nullopt},
      {"00.03.04", std::nullopt},
      {"32.01.04", std::nullopt},
      {"15.13.04", std::nullopt},
      {"15.00.04", std::nullopt},
      {"  .  .  ", std::nullopt},
      {"1.3", std::nullopt},
      {"1.3.", std::nullopt},
      {"1.3.4", std::nullopt},      // one-digit year
      {"1.3.200", std::nullopt},    // three-digit year
      {"1.3.0000", std::nullopt},   // no year 0
      {"001.3.04", std::nullopt},
      {"1.3.04.05", std::nullopt},
      {"1/3/04", std::nullopt},
      {"1,3,04", std::nullopt},
      {"+1.3.04", std::nullopt},
      {"1 1.3.04", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(store::parseShortDate(c.text, 2026), c.date) << '"' << c.text << '"';
}

// The short text keeps two digits of the year, so the century is lost, while dbfText pads the year
// to four digits and stays eight characters long: 987 becomes 0987. In the time text the hour is
// not padded, but minutes and seconds are.
TEST(Date, Texts) {
  EXPECT_EQ((Date{2004, 3, 1}.shortText()), "01.03.04");
  EXPECT_EQ((Date{2000, 12, 31}.shortText()), "31.12.00");
  EXPECT_EQ((Date{1999, 1, 9}.shortText()), "09.01.99");
  EXPECT_EQ((Date{2004, 3, 1}.dbfText()), "20040301");
  EXPECT_EQ((Date{987, 3, 1}.dbfText()), "09870301");
  EXPECT_EQ(store::longTimeText(9, 5, 7), "9:05:07");
  EXPECT_EQ(store::longTimeText(23, 59, 0), "23:59:00");
  EXPECT_EQ(store::longTimeText(0, 0, 0), "0:00:00");
}

TEST(Date, ParseDbfDate) {
  EXPECT_EQ(store::parseDbfDate("20040301"), (Date{2004, 3, 1}));
  EXPECT_EQ(store::parseDbfDate("20000229"), (Date{2000, 2, 29}));
  // Blank, zero-filled and NUL-filled fields all give no date, as do a wrong length, a non-digit
  // in any place and impossible days such as 29 February 1900. The NUL case is built from a count
  // because a literal would end at its first NUL.
  for (std::string bytes : {std::string("        "), std::string("00000000"), std::string(8, '\0'),
                            std::string("2004 301"), std::string("2004030A"), std::string("19000229"),
                            std::string("20041301"), std::string("20040100"), std::string("2004030"),
                            std::string("200403011"), std::string("-2004031")})
    EXPECT_EQ(store::parseDbfDate(bytes), std::nullopt) << testing::PrintToString(bytes);
}

TEST(Date, Calendar) {
  EXPECT_EQ(Date::daysInMonth(2004, 2), 29);
  EXPECT_EQ(Date::daysInMonth(1900, 2), 28);
  EXPECT_EQ(Date::daysInMonth(2000, 2), 29);
  EXPECT_EQ(Date::daysInMonth(2003, 4), 30);
  // Valid years run from 1 to 9999, with both ends included.
  EXPECT_FALSE(Date::isValid(0, 1, 1));
  EXPECT_FALSE(Date::isValid(10000, 1, 1));
  EXPECT_TRUE(Date::isValid(9999, 12, 31));
  EXPECT_TRUE(Date::isValid(1, 1, 1));

  // Fixes the absolute day number at one known point; the other checks compare dates only with
  // each other and would pass with a constant offset.
  EXPECT_EQ((Date{2000, 1, 1}.julianDay()), 2451545);
  EXPECT_EQ((Date{2004, 2, 28}.addDays(1)), (Date{2004, 2, 29}));
  EXPECT_EQ((Date{2003, 2, 28}.addDays(1)), (Date{2003, 3, 1}));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000.
  EXPECT_EQ((Date{2100, 2, 28}.addDays(1)), (Date{2100, 3, 1}));
  EXPECT_EQ((Date{2004, 3, 1}.addDays(-1)), (Date{2004, 2, 29}));
  EXPECT_EQ((Date{2005, 1, 1}.julianDay() - Date{2004, 1, 1}.julianDay()), 366);

  // Every day from 1896 to 2104 follows the one before it and converts back to itself.
  Date d{1896, 1, 1};
  // Counted up by hand from here on, so at the top of the loop jd must equal the day number of d.
  // The span crosses 1900 and 2100, which are not leap years, and 2000, which is.
  int64_t jd = d.julianDay();
  while (d.year < 2105) {
    ASSERT_TRUE(Date::isValid(d.year, d.month, d.day));
    ASSERT_EQ(Date::fromJulianDay(jd), d);
    // The next day is worked out from month lengths alone, without addDays or fromJulianDay, so an
    // error in the day numbers cannot hide itself.
    Date next = d.day < Date::daysInMonth(d.year, d.month) ? Date{d.year, d.month, d.day + 1}
                : d.month < 12                           ? Date{d.year, d.month + 1, 1}
                                                         : Date{d.year + 1, 1, 1};
    // ASSERT stops at the first bad day; otherwise one error could be reported for tens of
    // thousands of days.
    ASSERT_EQ(next.julianDay(), jd + 1) << d.dbfText();
    ASSERT_LT(d, next);
    d = next;
    ++jd;
  }
}

}  // namespace
