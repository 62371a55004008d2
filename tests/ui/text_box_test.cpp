// The text box: its limit holds back typing and pasting, never a value the program sets.
#include "ui/text_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "tests/support/legibility.h"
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

// An issuing office or an address longer than its box: the box shows where it begins, and its
// tip the whole of it; a value that fits has no tip.
TEST(TextBox, ShowsALongValueFromItsStartWithTheWholeInItsTip) {
  QWidget window;
  auto* box = new ui::TextBox(&window);
  box->setGeometry(8, 8, 80, 21);
  auto* other = new ui::TextBox(&window);
  other->setGeometry(8, 40, 80, 21);
  window.show();
  other->setFocus();
  box->setText(kLongTitle);
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_FALSE(box->showsAll());
  EXPECT_EQ(test::tipAt(box, box->rect().center()), kLongTitle);

  box->setFocus();
  box->setText(kLongTitle);  // set while the user is in the box, it still shows its start
  EXPECT_EQ(box->cursorPosition(), 0);
  box->setText(QStringLiteral("Брат"));
  EXPECT_TRUE(box->showsAll());
  EXPECT_EQ(test::tipAt(box, box->rect().center()), QString());
}

}  // namespace
