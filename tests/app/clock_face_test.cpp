// The clock's hands against worked points of the dial.
#include <gtest/gtest.h>

#include "app/clock_face.h"

namespace {

using app::ClockPoint;

// A time of day and where each hand must end; the braced cases below fill these in declaration
// order, so hour, minute and second points must keep their places.
struct HandCase {
  int h, m, s;
  ClockPoint hour, minute, second;
};

class ClockHands : public testing::TestWithParam<HandCase> {};

TEST_P(ClockHands, EndWhereTheDialSays) {
  const HandCase& c = GetParam();
  app::ClockGeometry g;
  app::HandAngles a = app::handAngles(c.h, c.m, c.s);
  EXPECT_EQ(app::pointAt(g, a.HourAngle, g.HourHandLength()), c.hour);
  EXPECT_EQ(app::pointAt(g, a.MinuteAngle, g.MinuteHandLength()), c.minute);
  EXPECT_EQ(app::pointAt(g, a.SecondAngle, g.SecondHandLength()), c.second);
}

// The points put the dial's centre at (590, 270) and the hand lengths at 85, 100 and 110. At 12:30
// the hour hand is 15 degrees past twelve: 590 + 85 sin 15° gives 612, 270 - 85 cos 15° gives 188.
INSTANTIATE_TEST_SUITE_P(
    WorkedPoints, ClockHands,
    testing::Values(HandCase{3, 0, 0, {675, 270}, {590, 170}, {590, 160}},
                    HandCase{15, 0, 0, {675, 270}, {590, 170}, {590, 160}},  // modulo 12
                    HandCase{12, 30, 0, {612, 188}, {590, 370}, {590, 160}},
                    HandCase{9, 0, 45, {505, 270}, {590, 170}, {480, 270}}));

TEST(ClockHands, AnglesAreRadiansTimesTenThousandAndTheHourFollowsTheRoundedMinutes) {
  // 15 degrees is 0.2618 radians, held as the whole number 2618.
  EXPECT_EQ(app::handAngles(12, 30, 0).HourAngle, 2618);
  EXPECT_EQ(app::handAngles(12, 30, 0).MinuteAngle, 31416);
  EXPECT_EQ(app::handAngles(3, 0, 0).HourAngle, 15708);
  // Seconds move neither the minute nor the hour hand.
  EXPECT_EQ(app::handAngles(7, 20, 59).HourAngle, app::handAngles(7, 20, 0).HourAngle);
  EXPECT_EQ(app::handAngles(7, 20, 59).MinuteAngle, app::handAngles(7, 20, 0).MinuteAngle);
}

TEST(ClockDial, TheLongestHandStopsShortOfTheTickMarksAndTheNumeralsSitOutside) {
  app::ClockGeometry g;
  EXPECT_EQ(g.SecondHandLength(), g.ClockRadius - 9 - 1);
  // Half of width 13 is cut to 6, so x is 590 - 6 = 584; the 9 clears radius 120, a gap of 5 and
  // its own width: 590 - 132 = 458.
  EXPECT_EQ(app::numeral12(g, {13, 12}), (ClockPoint{584, 133}));
  EXPECT_EQ(app::numeral3(g, {7, 12}), (ClockPoint{715, 258}));
  EXPECT_EQ(app::numeral6(g, {7, 12}), (ClockPoint{587, 395}));
  EXPECT_EQ(app::numeral9(g, {7, 12}), (ClockPoint{458, 258}));
}

}  // namespace
