// The one place time comes from: the system clock in the program, a settable one in tests.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local date and time.
  virtual DateTime now() const = 0;
};

class SystemClock final : public Clock {
 public:
  DateTime now() const override;
};

// A clock that stands still at what it was set to, for tests.
class SettableClock final : public Clock {
 public:
  explicit SettableClock(DateTime t = {}) : t_(t) {}
  DateTime now() const override { return t_; }
  void set(DateTime t) { t_ = t; }
  void setDate(int year, int month, int day) { t_.year = year; t_.month = month; t_.day = day; }
  // Moves the time on by whole seconds, across midnight and month ends.
  void advanceSeconds(int64_t seconds);

 private:
  DateTime t_;
};

// The system clock shared by the program.
const Clock& systemClock();

}  // namespace platform
