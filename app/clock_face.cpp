// The clock's hand angles and the points they reach. Every rounding is to the nearest whole
// number, halves to even.
#include "app/clock_face.h"

#include <cmath>
#include <numbers>

namespace app {

namespace {
// Turns a time into whole-number angles, and an angle with a length into a pixel point. pointAt
// undoes the scale of 10000 and leaves the trigonometry to pointAtRadians. Halves go to even only
// under the default floating-point rounding mode, which nearbyint follows.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }
constexpr double kTwoPi = 2 * std::numbers::pi;
}  // namespace

HandAngles handAngles(int hours, int minutes, int seconds) {
  HandAngles a;
  a.MinuteAngle = roundEven(minutes / 60.0 * kTwoPi * 10000);
  // At 3:30 the minute angle is 31416; 15707.96 for the hour plus 2618 gives 18326.
  a.HourAngle = roundEven((hours % 12) / 12.0 * kTwoPi * 10000 + a.MinuteAngle / 12.0);
  a.SecondAngle = roundEven(seconds / 60.0 * kTwoPi * 10000);
  return a;
}

ClockPoint pointAtRadians(const ClockGeometry& g, double angle, int length) {
  // Screen y grows downwards, so the cosine is subtracted: angle 0 at length 120 gives (590, 150)
  // with the default geometry.
  return {g.ClockCenterX + roundEven(std::sin(angle) * length),
          g.ClockCenterY - roundEven(std::cos(angle) * length)};
}

ClockPoint pointAt(const ClockGeometry& g, int storedAngle, int length) {
  return pointAtRadians(g, storedAngle / 10000.0, length);
}

ClockPoint numeral12(const ClockGeometry& g, NumeralSize s) {
  return {g.ClockCenterX - s.width / 2, g.ClockCenterY - g.ClockRadius - s.height - 5};
}
ClockPoint numeral3(const ClockGeometry& g, NumeralSize s) {
  return {g.ClockCenterX + g.ClockRadius + 5, g.ClockCenterY - s.height};
}
ClockPoint numeral6(const ClockGeometry& g, NumeralSize s) {
  return {g.ClockCenterX - s.width / 2, g.ClockCenterY + g.ClockRadius + 5};
}
ClockPoint numeral9(const ClockGeometry& g, NumeralSize s) {
  return {g.ClockCenterX - g.ClockRadius - s.width - 5, g.ClockCenterY - s.height};
}

}  // namespace app
