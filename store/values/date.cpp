// Calendar arithmetic and the date texts of the shop's files and screens.
#include "store/values/date.h"

#include <cstdio>

namespace store {
namespace {

// Checks calendar dates, converts them to and from day numbers, and reads and writes their texts.
// Both parsers first extract plain integers and then pass them through Date::isValid, so a date
// they return exists in the calendar. A two-digit year goes through windowYear before that check,
// because 29 February depends on the full year. The day-number conversions and the formatters
// check nothing and take the fields as they stand.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A run of 1..maxDigits decimal digits with blanks around; -1 otherwise. `count` gets the
// number of digits.
int parseNumber(std::string_view part, size_t maxDigits, size_t& count) {
  while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
  while (!part.empty() && isBlank(part.back())) part.remove_suffix(1);
  // Counted after trimming and with leading zeros, so that parseShortDate can tell the year 04
  // from 0004.
  count = part.size();
  // The length limit also keeps the sum below from overflowing.
  if (part.empty() || part.size() > maxDigits) return -1;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

bool Date::isValid(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month);
}

int Date::daysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Zero days for a bad month; the table below must not be indexed with it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

int64_t Date::julianDay() const {
  // Fliegel and Van Flandern, for the Gregorian calendar.
  int64_t a = (14 - month) / 12;
  // The year is taken to begin in March, which puts the leap day at its end: January and February
  // become months 10 and 11 of the year before. For 1 January 2000, a is 1, y is 6799 and m is 10,
  // giving 2451545.
  int64_t y = int64_t(year) + 4800 - a;
  int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

Date Date::fromJulianDay(int64_t jd) {
  int64_t a = jd + 32044;
  // Undoes julianDay by peeling off centuries (b), years (d), days since 1 March (e) and months
  // (m); 146097 is the days in 400 years, 1461 in four. Day 2451545 gives b 67, d 99, e 306 and m
  // 10, which is 1 January 2000.
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t d = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * d / 4;
  int64_t m = (5 * e + 2) / 153;
  Date date;
  date.day = int(e - (153 * m + 2) / 5 + 1);
  date.month = int(m + 3 - 12 * (m / 10));
  date.year = int(100 * b + d - 4800 + m / 10);
  return date;
}

std::string Date::shortText() const {
  char buffer[32];
  // The double remainder keeps the two digits non-negative even for a negative year.
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%02d", day, month, ((year % 100) + 100) % 100);
  return buffer;
}

std::string Date::dbfText() const {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

int windowYear(int twoDigitYear, int currentYear) {
  int start = currentYear - 50;
  // For 2024 the window starts at 1974 and the century is 1900: 74 stays 1974, while 73 falls
  // before the start and becomes 2073.
  int century = start - ((start % 100) + 100) % 100;
  int year = century + twoDigitYear;
  return year < start ? year + 100 : year;
}

std::optional<Date> parseShortDate(std::string_view text, int currentYear) {
  size_t first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = text.find('.', first + 1);
  if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  size_t dayDigits, monthDigits, yearDigits;
  int day = parseNumber(text.substr(0, first), 2, dayDigits);
  int month = parseNumber(text.substr(first + 1, second - first - 1), 2, monthDigits);
  int year = parseNumber(text.substr(second + 1), 4, yearDigits);
  // A year of one or three digits is refused, since neither reading would fit it.
  if (day < 0 || month < 0 || year < 0 || (yearDigits != 2 && yearDigits != 4)) return std::nullopt;
  if (yearDigits == 2) year = windowYear(year, currentYear);
  if (!Date::isValid(year, month, day)) return std::nullopt;
  return Date{year, month, day};
}

std::optional<Date> parseDbfDate(std::string_view eightBytes) {
  if (eightBytes.size() != 8) return std::nullopt;
  int v[8];
  for (size_t i = 0; i < 8; ++i) {
    char c = eightBytes[i];
    if (c < '0' || c > '9') return std::nullopt;
    v[i] = c - '0';
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5];
  int day = v[6] * 10 + v[7];
  // Eight zeros pass the digit loop and are turned down here, as year 0 is below the lowest
  // allowed.
  if (!Date::isValid(year, month, day)) return std::nullopt;
  return Date{year, month, day};
}

std::string longTimeText(int hour, int minute, int second) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d:%02d:%02d", hour, minute, second);
  return buffer;
}

}  // namespace store
