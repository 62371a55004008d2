// The masked date box driven by keys: what each key sequence leaves in it, the refusal to
// let the focus go with the year unfinished, and Esc.
#include "ui/date_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "tests/support/modal.h"
#include "tests/support/scripted_dialogs.h"
#include "ui/qt_dialogs.h"

namespace {

const QString kRefusal = QStringLiteral("Invalid input value.  Use escape key to abandon changes");

// Types a sequence into the box: plain characters as typed, and {BS} {DEL} {HOME} {END}
// {LEFT} {RIGHT} {ALL} (select all) for the keys.
void type(QWidget* w, const QString& keys) {
  for (qsizetype i = 0; i < keys.size(); ++i) {
    if (keys[i] == u'{') {
      qsizetype end = keys.indexOf(u'}', i);
      QString name = keys.mid(i + 1, end - i - 1);
      i = end;
      if (name == "BS") QTest::keyClick(w, Qt::Key_Backspace);
      else if (name == "DEL") QTest::keyClick(w, Qt::Key_Delete);
      else if (name == "HOME") QTest::keyClick(w, Qt::Key_Home);
      else if (name == "END") QTest::keyClick(w, Qt::Key_End);
      else if (name == "LEFT") QTest::keyClick(w, Qt::Key_Left);
      else if (name == "RIGHT") QTest::keyClick(w, Qt::Key_Right);
      else if (name == "ALL") QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
      else ADD_FAILURE() << "unknown key " << name.toStdString();
    } else {
      test::typeText(w, QString(keys[i]));
    }
  }
}

// A small dialog as the date prompt is: the box, an OK button that is the default, and Esc
// rejecting the dialog when the box leaves it alone.
struct Prompt {
  Prompt() : box(dialogs, &window) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&box);
    layout->addWidget(ok = new QPushButton("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &window, &QDialog::accept);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    box.setFocus();
    EXPECT_TRUE(box.hasFocus());
  }
  test::ScriptedDialogs dialogs;
  QDialog window;
  ui::DateBox box;
  QPushButton* ok = nullptr;
};

struct KeyCase {
  const char* name;
  const char* start;  // set by the program before the box gets the focus; "" = blank mask
  const char* keys;
  const char* dateText;
  const char* shown;
  friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class DateBoxKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DateBoxKeys, LeaveTheText) {
  const KeyCase& c = GetParam();
  test::ScriptedDialogs dialogs;
  ui::DateBox box(dialogs);
  box.setDateText(QString::fromUtf8(c.start));
  box.setCursorPosition(0);
  type(&box, QString::fromUtf8(c.keys));
  EXPECT_EQ(box.dateText().toStdString(), c.dateText);
  EXPECT_EQ(box.text().toStdString(), c.shown);
  EXPECT_EQ(box.dateText().size(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, DateBoxKeys,
    ::testing::Values(
        KeyCase{"NothingTyped", "", "", "  .  .  ", "__.__.__"},
        KeyCase{"SixDigits", "", "050304", "05.03.04", "05.03.04"},
        KeyCase{"PointsAfterTwoDigits", "", "05.03.04", "05.03.04", "05.03.04"},
        KeyCase{"PointBeforeTheYear", "", "0503.04", "05.03.04", "05.03.04"},
        KeyCase{"LoneDigitsMoveRight", "", "5.3.04", " 5. 3.04", "_5._3.04"},
        KeyCase{"AnySeparatorKey", "", "5/3,04", " 5. 3.04", "_5._3.04"},
        KeyCase{"LoneDigitReadRightAligned", "", "5", " 5.  .  ", "5_.__.__"},
        KeyCase{"DayAndMonthLeftEmpty", "", "..04", "  .  .04", "__.__.04"},
        KeyCase{"MonthLeftEmpty", "", "12..04", "12.  .04", "12.__.04"},
        KeyCase{"Zeros", "", "000000", "00.00.00", "00.00.00"},
        KeyCase{"NoPlaceBeyondTheYear", "", "1234567890", "12.34.56", "12.34.56"},
        KeyCase{"OnlyDigitsTaken", "", "ab1-2 x3я", "12. 3.  ", "12.3_.__"},
        KeyCase{"NoSeparatorInTheYear", "", "050304.", "05.03.04", "05.03.04"},
        KeyCase{"ProgramTextUntouched", "21.12.26", "", "21.12.26", "21.12.26"},
        KeyCase{"YearErased", "21.12.26", "{END}{BS}{BS}", "21.12.  ", "21.12.__"},
        KeyCase{"DeleteFirstDayPlace", "21.12.26", "{HOME}{DEL}", " 1.12.26", "_1.12.26"},
        KeyCase{"DayErased", "21.12.26", "{HOME}{DEL}{RIGHT}{DEL}", "  .12.26", "__.12.26"},
        KeyCase{"BackspaceOverThePoint", "21.12.26", "{RIGHT}{RIGHT}{RIGHT}{BS}", " 2.12.26", "2_.12.26"},
        KeyCase{"PlaceOverwritten", "21.12.26", "{HOME}5", "51.12.26", "51.12.26"},
        KeyCase{"SelectionBlanked", "21.12.26", "{ALL}0503", "05.03.  ", "05.03.__"},
        KeyCase{"SelectionDeleted", "21.12.26", "{ALL}{DEL}", "  .  .  ", "__.__.__"},
        KeyCase{"ProgramDayWithSpace", " 5.03.04", "", " 5.03.04", "_5.03.04"},
        KeyCase{"ProgramShortGroups", "5.3.04", "", " 5. 3.04", "_5._3.04"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateBox, ReadsProgramTextAndPastedTextIntoTheMask) {
  test::ScriptedDialogs dialogs;
  ui::DateBox box(dialogs);
  EXPECT_FALSE(box.hasDigits());
  box.setDateText("05.03.04");
  EXPECT_TRUE(box.hasDigits());
  box.clearToMask();
  EXPECT_EQ(box.dateText().toStdString(), "  .  .  ");
  EXPECT_FALSE(box.hasDigits());

  // Text put in past the keys (a screen reader, a drop) is brought back into the mask.
  box.setText("дата 0503");
  EXPECT_EQ(box.dateText().toStdString(), "05.03.  ");
  QCoreApplication::processEvents();
  EXPECT_EQ(box.text().toStdString(), "05.03.__");

  QApplication::clipboard()->setText("17.08.98");
  box.clearToMask();
  box.setCursorPosition(0);
  QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.dateText().toStdString(), "17.08.98");

  box.setReadOnly(true);
  type(&box, "{HOME}{DEL}12{BS}");
  EXPECT_EQ(box.dateText().toStdString(), "17.08.98");
}

TEST(DateBox, LeavingWithTheYearUnfinishedIsRefusedAndTheClickDropped) {
  Prompt p;
  QSignalSpy accepted(&p.window, &QDialog::accepted);
  type(&p.box, "{ALL}05030");
  QTest::mouseClick(p.ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(p.dialogs.shown().size(), 1u);
  EXPECT_EQ(p.dialogs.shown()[0].kind, test::BoxKind::Error);
  EXPECT_EQ(p.dialogs.shown()[0].text, kRefusal);
  EXPECT_TRUE(p.box.hasFocus());
  EXPECT_EQ(accepted.count(), 0);

  // Tab is refused the same way; with the year there the click goes through.
  QTest::keyClick(&p.box, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.dialogs.shown().size(), 2u);
  EXPECT_TRUE(p.box.hasFocus());
  type(&p.box, "{END}{LEFT}4");
  QTest::mouseClick(p.ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(p.dialogs.shown().size(), 2u);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(p.box.dateText().toStdString(), "05.03.04");
}

// A real message box takes the focus itself while it is up; when it closes the focus is back
// in the date box, and the box asked only once.
TEST(DateBox, TheRefusalInARealMessageBoxTakesTheFocusBack) {
  ui::QtDialogs real;
  QDialog window;
  ui::DateBox box(real, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(&box);
  auto* ok = new QPushButton("OK");
  layout->addWidget(ok);
  QSignalSpy clicked(ok, &QPushButton::clicked);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box.setFocus();
  type(&box, "{ALL}0503");

  int boxes = 0;
  QString said;
  test::whenModal([&](QWidget* message) {
    ++boxes;
    said = message->findChild<QLabel*>("qt_msgbox_label")->text();
    QTest::keyClick(message, Qt::Key_Return);
  });
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !test::modalPending(); }, 5000));
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(said, kRefusal);
  EXPECT_EQ(clicked.count(), 0);

  // The window gets the activation back, as the window manager gives it; the focus is in
  // the box and no second refusal comes up.
  test::whenModal([&](QWidget* message) {
    ++boxes;
    QTest::keyClick(message, Qt::Key_Return);
  }, 300);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test::modalPending(); }, 2000));
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(box.hasFocus());
  EXPECT_EQ(clicked.count(), 0);
}

TEST(DateBox, NoRefusalWithoutTypingSinceTheFocusCame) {
  Prompt p;
  p.box.setDateText("05.03.  ");  // an unfinished year set by the program
  QSignalSpy accepted(&p.window, &QDialog::accepted);
  QTest::mouseClick(p.ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(p.dialogs.shown().empty());
  EXPECT_EQ(accepted.count(), 1);
}

TEST(DateBox, AClickAfterARefusalIsNotLost) {
  Prompt p;
  type(&p.box, "{ALL}5");
  QTest::mouseClick(p.ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(p.dialogs.shown().size(), 1u);
  type(&p.box, "{END}{LEFT}{LEFT}04");  // a year after all
  QSignalSpy accepted(&p.window, &QDialog::accepted);
  QTest::mouseClick(p.ok, Qt::LeftButton);
  EXPECT_EQ(accepted.count(), 1);
}

TEST(DateBox, EnterIsLeftToTheWindowWithoutTheYearTest) {
  Prompt p;
  p.box.setDateText("21.12.26");
  type(&p.box, "{END}{BS}{BS}");
  QSignalSpy accepted(&p.window, &QDialog::accepted);
  QTest::keyClick(&p.box, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_TRUE(p.dialogs.shown().empty());
  EXPECT_EQ(p.box.dateText().toStdString(), "21.12.  ");
}

TEST(DateBox, EscRestoresChangedTypingThenCancelsTheWindow) {
  Prompt p;
  p.box.clearFocus();
  p.box.setDateText("21.12.26");
  p.box.setFocus();  // the text it had on getting the focus
  QSignalSpy rejected(&p.window, &QDialog::rejected);
  type(&p.box, "{HOME}0503{BS}");
  ASSERT_EQ(p.box.dateText().toStdString(), "05. 0.26");
  QTest::keyClick(&p.box, Qt::Key_Escape);
  EXPECT_EQ(p.box.dateText().toStdString(), "21.12.26");
  EXPECT_EQ(rejected.count(), 0);
  EXPECT_TRUE(p.window.isVisible());

  QTest::keyClick(&p.box, Qt::Key_Escape);
  EXPECT_EQ(rejected.count(), 1);
  EXPECT_TRUE(p.dialogs.shown().empty());
}

TEST(DateBox, EscAfterARefusalRestoresTheTextOfBeforeTheTyping) {
  Prompt p;
  p.box.clearFocus();
  p.box.setDateText("21.12.26");
  p.box.setFocus();
  type(&p.box, "{END}{BS}");
  QTest::mouseClick(p.ok, Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(p.dialogs.shown().size(), 1u);
  ASSERT_TRUE(p.box.hasFocus());
  QTest::keyClick(&p.box, Qt::Key_Escape);
  EXPECT_EQ(p.box.dateText().toStdString(), "21.12.26");
  QSignalSpy accepted(&p.window, &QDialog::accepted);
  QTest::mouseClick(p.ok, Qt::LeftButton);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_EQ(p.dialogs.shown().size(), 1u);
}

}  // namespace
