// The text box: its limit holds back typing and pasting, never a value the program sets.
#include "ui/text_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "tests/support/modal.h"

namespace {

const QString kLongTitle = QStringLiteral("Очень длинное название фильма для проверки поля");

TEST(TextBox, KeepsALongValueSetByTheProgram) {
  ui::TextBox box;
  box.setTypingLimit(10);
  box.setText(kLongTitle);
  EXPECT_EQ(box.text(), kLongTitle);

  box.end(false);
  QTest::keyClicks(&box, "x");  // no room for more
  EXPECT_EQ(box.text(), kLongTitle);
  QTest::keyClick(&box, Qt::Key_Backspace);  // still shortened by hand
  EXPECT_EQ(box.text(), kLongTitle.chopped(1));
  box.selectAll();
  test::typeText(&box, "Брат");  // typed over the whole value
  EXPECT_EQ(box.text(), "Брат");
}

TEST(TextBox, LimitsTypingAndPasting) {
  ui::TextBox box;
  box.setTypingLimit(10);
  QTest::keyClicks(&box, "0123456789ABC");
  EXPECT_EQ(box.text(), "0123456789");

  box.setText("abcdef");
  box.setCursorPosition(3);
  QApplication::clipboard()->setText("XYZWVU");
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.text(), "abcXYZWdef");  // as much as fits, where the caret was
  EXPECT_EQ(box.cursorPosition(), 7);

  box.setSelection(1, 4);  // "bcXY" replaced by a paste of six: four fit
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.text(), "aXYZWZWdef");

  box.setTypingLimit(0);
  QTest::keyClicks(&box, "++");
  EXPECT_EQ(box.text().size(), 12);
}

}  // namespace
