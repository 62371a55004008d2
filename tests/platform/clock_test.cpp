// The settable clock moves on across midnight, month and year ends as the calendar does.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

using platform::DateTime;

// Zero-padded fields give every time one spelling, so times compare as strings; milliseconds are
// left out.
std::string show(const DateTime& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

// The February rows try the leap year rule: 2004 and 2000 have a 29th, 2003 and 2100 do not.
// Negative steps go back: 366 days before 2005-01-01 is 2004-01-01, because 2004 has 366 days.
TEST(SettableClock, AdvancesAcrossCalendarBoundaries) {
  struct Case {
    DateTime from;
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {{2004, 3, 1, 12, 30, 0}, 90, "2004-03-01 12:31:30"},
      {{2003, 12, 31, 23, 59, 59}, 1, "2004-01-01 00:00:00"},
      {{2004, 2, 28, 23, 0, 0}, 3600, "2004-02-29 00:00:00"},
      {{2003, 2, 28, 23, 0, 0}, 3600, "2003-03-01 00:00:00"},
      {{2100, 2, 28, 12, 0, 0}, 86400, "2100-03-01 12:00:00"},
      {{2000, 2, 28, 12, 0, 0}, 86400, "2000-02-29 12:00:00"},
      {{2004, 3, 1, 0, 0, 0}, -1, "2004-02-29 23:59:59"},
      {{2005, 1, 1, 0, 0, 0}, -86400 * 366, "2004-01-01 00:00:00"},
      {{2004, 4, 30, 8, 0, 0}, 86400 * 31, "2004-05-31 08:00:00"},
  };
  for (const Case& c : cases) {
    // A new clock for each case, so no case starts from where the last one ended.
    platform::SettableClock clock(c.from);
    clock.advanceSeconds(c.seconds);
    EXPECT_EQ(show(clock.now()), c.expected) << show(c.from) << " + " << c.seconds;
  }
}

// The real time cannot be known here, so only the ranges of the fields are checked.
TEST(SystemClock, GivesAPlausibleLocalTime) {
  DateTime t = platform::systemClock().now();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 60 && t.millisecond < 1000);
}

}  // namespace
