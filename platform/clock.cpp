// The system clock and the settable clock of the tests.
#include "platform/clock.h"

#include <time.h>

namespace platform {
namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // January and February count as the last two months of the year before, so a leap day ends its
  // counted year: 2000-02-29 becomes day 365 of 1999, and the result is 11016.
  y -= m <= 2;
  // Rounds down for negative years too; plain division would put year -1 in era 0 and make yoe
  // negative.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, for days before 1970 as well; it works in the same years starting
// in March.
void civilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2));
}

}  // namespace

DateTime SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  DateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second shows as the last second of the minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.millisecond = int(ts.tv_nsec / 1000000);
  return t;
}

void SettableClock::advanceSeconds(int64_t seconds) {
  int64_t total = daysFromCivil(t_.year, t_.month, t_.day) * 86400 + t_.hour * 3600 +
                  t_.minute * 60 + t_.second + seconds;
  // Rounds down, so rest stays within 0 to 86399 for moves back before 1970: a total of -1 gives
  // day -1 and rest 86399, which is 1969-12-31 23:59:59.
  int64_t days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
  int64_t rest = total - days * 86400;
  civilFromDays(days, t_.year, t_.month, t_.day);
  t_.hour = int(rest / 3600);
  t_.minute = int(rest / 60 % 60);
  t_.second = int(rest % 60);
}

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace platform
