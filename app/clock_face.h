// The geometry of the main window's analog clock: where the tick marks, numerals and hands
// go for a time of day. Pure arithmetic, so it can be checked against worked points.
#pragma once

namespace app {

struct ClockPoint {
  int x = 0, y = 0;
  bool operator==(const ClockPoint&) const = default;
};

struct ClockGeometry {
  int ClockCenterX = 590;
  int ClockCenterY = 270;
  int ClockRadius = 120;
  int HourHandLength() const { return ClockRadius - 35; }
  int MinuteHandLength() const { return ClockRadius - 20; }
  int SecondHandLength() const { return ClockRadius - 10; }
};

// Angles in radians times 10000, rounded, clockwise from 12 o'clock.
struct HandAngles {
  int HourAngle = 0;
  int MinuteAngle = 0;
  int SecondAngle = 0;
  bool operator==(const HandAngles&) const = default;
};

// The hour hand follows the minutes (through the rounded minute angle); seconds move only
// the second hand; hours count modulo 12.
HandAngles handAngles(int hours, int minutes, int seconds);

// The point at a stored angle (radians × 10000) and a distance from the centre.
ClockPoint pointAt(const ClockGeometry& g, int storedAngle, int length);
// The same for an angle in radians (the tick marks).
ClockPoint pointAtRadians(const ClockGeometry& g, double angle, int length);

// Top-left corners of the numerals 12, 3, 6 and 9 for their text sizes.
struct NumeralSize { int width = 0, height = 0; };
ClockPoint numeral12(const ClockGeometry& g, NumeralSize s);
ClockPoint numeral3(const ClockGeometry& g, NumeralSize s);
ClockPoint numeral6(const ClockGeometry& g, NumeralSize s);
ClockPoint numeral9(const ClockGeometry& g, NumeralSize s);

}  // namespace app
