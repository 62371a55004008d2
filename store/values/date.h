// Calendar dates as the shop writes them: short date text dd.mm.yy with a sliding century,
// the eight digits of a dBASE date field, day arithmetic; and the long time text H:mm:ss.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace store {

struct Date {
  int year = 0, month = 0, day = 0;

  static bool isValid(int year, int month, int day);
  static int daysInMonth(int year, int month);

  // Days since a fixed origin (the Julian day number), for differences and ordering.
  int64_t julianDay() const;
  static Date fromJulianDay(int64_t jd);
  Date addDays(int64_t days) const { return fromJulianDay(julianDay() + days); }

  // dd.mm.yy
  std::string shortText() const;
  // YYYYMMDD, the form of a dBASE date field.
  std::string dbfText() const;

  auto operator<=>(const Date&) const = default;
};

// The four-digit year of a two-digit one: the year falls in the hundred years that begin 50
// years before `currentYear`.
int windowYear(int twoDigitYear, int currentYear);

// Short date text: day, month and year separated by "."; one or two digits for day and month,
// two digits (sliding century) or four for the year; blanks around the numbers allowed.
// nullopt when it is not a real date (31.02.99, 00.03.04, 15.13.04, a missing part).
std::optional<Date> parseShortDate(std::string_view text, int currentYear);

// Eight bytes of a dBASE date field; nullopt for a blank date (blanks, "00000000", NULs) and
// for bytes that are no valid date.
std::optional<Date> parseDbfDate(std::string_view eightBytes);

// H:mm:ss, the hour without a leading zero.
std::string longTimeText(int hour, int minute, int second);

}  // namespace store
