// The up-down box: it steps its buddy's number by its step, within its limits, never round.
#include "ui/up_down.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// One row of the table below: the buddy starts with one text, gets a string of presses and must
// end with another. The limits and the step belong to the row, so a new case needs no new test
// body.
struct StepCase {
  const char* name;
  int min, max, step;
  const char* start;  // the buddy's text before the first step
  const char* steps;  // u = up, d = down
  const char* after;
  // GoogleTest finds this overload by argument-dependent lookup and prints the name in place of
  // the struct's raw bytes.
  friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
};

class UpDownSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(UpDownSteps, StepWithinTheLimits) {
  const StepCase& c = GetParam();
  QLineEdit buddy;
  buddy.setText(c.start);
  ui::UpDown arrows(&buddy, c.min, c.max, c.step);
  for (const char* s = c.steps; *s; ++s) *s == 'u' ? arrows.stepUp() : arrows.stepDown();
  EXPECT_EQ(buddy.text().toStdString(), c.after);
  // toInt() answers 0 for text that is no number, so this check relies on each row ending with a
  // whole number in the buddy.
  EXPECT_EQ(arrows.position(), buddy.text().toInt());
}

// Text that is not a whole number counts from the position, here still the lower limit: "" in 1 to
// 5 goes up to 2, and "15,5" in 0 to 30 goes up to 1. A whole number is stepped first and then
// held to the limits: 3 down by five would be -2 and gives 0, 100 up in 0 to 30 gives 30. The last
// argument names the tests, so names must be unique, without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Steps, UpDownSteps,
    ::testing::Values(
        StepCase{"StopsAtTheTop", 0, 30, 1, "28", "uuuu", "30"},
        StepCase{"NoWrapToTheBottom", 0, 30, 1, "30", "u", "30"},
        StepCase{"NoWrapToTheTop", 1, 5, 1, "1", "d", "1"},
        StepCase{"NoNumberStepsFromThePosition", 1, 5, 1, "", "u", "2"},
        StepCase{"StepsOfFive", 0, 100, 5, "0", "uuu", "15"},
        StepCase{"FiveToTheTop", 0, 100, 5, "95", "uu", "100"},
        StepCase{"StepsFromTheTypedValue", 0, 100, 5, "3", "u", "8"},
        StepCase{"StepsDownToTheBottom", 0, 100, 5, "3", "d", "0"},
        StepCase{"TypedValueBeyondTheLimits", 0, 30, 1, "100", "u", "30"},
        StepCase{"NotAWholeNumber", 0, 30, 1, "15,5", "u", "1"},
        StepCase{"NumberWithBlanks", 0, 30, 1, " 7 ", "d", "6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpDown, SetPositionClampsAndWritesTheBuddy) {
  QLineEdit buddy;
  ui::UpDown arrows(&buddy, 1, 5, 1);
  EXPECT_EQ(buddy.text(), "");  // left alone until set
  arrows.setPosition(9);
  EXPECT_EQ(buddy.text(), "5");
  arrows.setPosition(-3);
  EXPECT_EQ(arrows.position(), 1);
  EXPECT_EQ(buddy.text(), "1");
}

TEST(UpDown, ArrowsAndKeysInTheBuddyStepIt) {
  QWidget window;
  auto* buddy = new QLineEdit(&window);
  buddy->setReadOnly(true);  // the discount box: changed only with the arrows
  buddy->setText("0");
  auto* arrows = new ui::UpDown(buddy, 0, 100, 5, &window);
  window.show();
  QList<QToolButton*> buttons = arrows->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 2);
  // Told apart by their arrows, so the order of the child buttons does not matter.
  QToolButton* up = buttons[0]->arrowType() == Qt::UpArrow ? buttons[0] : buttons[1];
  QToolButton* down = up == buttons[0] ? buttons[1] : buttons[0];

  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(buddy->text(), "10");
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(buddy->text(), "5");
  // The keys go to the buddy, not to the arrows, and must step it though it is read-only: 5 to 10
  // to 15.
  QTest::keyClick(buddy, Qt::Key_Up);
  QTest::keyClick(buddy, Qt::Key_Up);
  EXPECT_EQ(buddy->text(), "15");
  QTest::keyClick(buddy, Qt::Key_Down);
  EXPECT_EQ(buddy->text(), "10");

  // Disabling the arrows has to stop the buddy's keys as well as the mouse, leaving the 10 from
  // the last step.
  arrows->setEnabled(false);  // an employee's discount box
  QTest::keyClick(buddy, Qt::Key_Up);
  QTest::mouseClick(up, Qt::LeftButton);
  EXPECT_EQ(buddy->text(), "10");
}

}  // namespace
