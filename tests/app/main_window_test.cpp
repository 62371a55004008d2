// The main window: its look, its keys, the date in words, NewDate and the clock's tick.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/Procat.h"
#include "app/Prog.h"
#include "catalog/UnitCass.h"
#include "clients/UnitClient.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "ui/modal_form.h"

namespace {

using test::ProgramFixture;

// What the main window opens over the shop's tables: on the dBASE folder and at a counter of a
// database.
class MainWindowOverTheTables : public pg_test::OnBothEngines {};

TEST(MainWindow, HasItsCaptionSizeColourAndControls) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  TForm1& w = f.form1();
  EXPECT_EQ(w.windowTitle(), "ВЕСТОР-ВИДЕО");
  EXPECT_EQ(w.centralWidget()->size(), QSize(792, 526));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed border
  EXPECT_EQ(w.centralWidget()->palette().color(QPalette::Window), QColor(114, 199, 199));
  EXPECT_EQ(w.ButtonVydacha->geometry(), QRect(48, 48, 257, 73));
  EXPECT_EQ(w.ButtonVydacha->text(), "Выдача");
  EXPECT_EQ(w.ButtonVydacha->toolTip(), "Выдать кассеты");
  EXPECT_EQ(w.ButtonPolz->geometry(), QRect(48, 440, 257, 73));
  EXPECT_EQ(w.LabelTime->toolTip(), "Текущее время");
  EXPECT_EQ(w.LabelTime->text(), "10:30:00");
  // Before anybody signs in, the administrator's buttons are off.
  EXPECT_FALSE(w.Button1->isEnabled());
  EXPECT_FALSE(w.Button3->isEnabled());
  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"Файл", "База", "Кассеты", "Справка", "Выход"}));
  EXPECT_EQ(w.N2->text(), "Смена полльзователя");
  EXPECT_EQ(w.N2->shortcut(), QKeySequence(Qt::Key_F10));
}

TEST(MainWindow, TheWindowsAreCreatedOnceWithTheirCaptions) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  // In the order of creation, all owned by the main window.
  QStringList titles;
  // children() holds direct children only, in the order they were added, so one list checks both
  // the owner and the order; a window with another parent would be missing from it.
  for (QObject* child : f.form1().children())
    if (auto* form = qobject_cast<ui::ModalForm*>(child)) titles << form->windowTitle();
  EXPECT_EQ(titles, (QStringList{"Редактирование базы клиентов:", "Выдача кассет", "Просмотр кассет",
                                 "Редактирование кассет", "Проверка Пользователя", "Ввод даты",
                                 "Просмотр клиентов", "О программе", "Хит-парад", "История",
                                 "Просмотр накопительных скидок клиентов", "Ввод пользователей"}));
}

// Which window a key or a click opened (it is closed again at once).
QString opened(const std::function<void()>& act) {
  // Captured by value as a shared pointer, so the string lives as long as the callback, however
  // late a window comes up.
  auto title = std::make_shared<QString>();
  test::whenModal([title](QWidget* w) {
    *title = w->windowTitle();
    w->close();
  }, 500);
  // Closing a modal window need not give the activation back on a headless screen.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(top) && top->isVisible()) QApplication::setActiveWindow(top);
  act();
  while (test::modalPending()) QTest::qWait(10);
  // Still empty when no window came up, and then it fails against the expected caption.
  return *title;
}

TEST_P(MainWindowOverTheTables, FunctionKeysOpenTheirWindowsAlsoWithTheAdministratorButtonsOff) {
  ProgramFixture f;
  f.useEngine(GetParam());
  ASSERT_TRUE(f.create());
  ASSERT_TRUE(f.showMainWindow());
  TForm1& w = f.form1();
  ASSERT_FALSE(w.Button1->isEnabled());
  EXPECT_EQ(opened([&] { QTest::keyClick(&w, Qt::Key_F2); }), "Просмотр клиентов");
  EXPECT_EQ(opened([&] { QTest::keyClick(&w, Qt::Key_F3); }), "Просмотр кассет");
  EXPECT_EQ(opened([&] { QTest::keyClick(&w, Qt::Key_F5); }), "Выдача кассет");
  QApplication::setActiveWindow(&w);
  QTest::keyClick(&w, Qt::Key_F6);  // the return asks for the cassette's code (unanswered)
  ASSERT_FALSE(f.dialogs.shown().empty());
  EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Input);
  EXPECT_EQ(f.dialogs.shown().back().caption, "Возврат кассет");
  EXPECT_EQ(opened([&] { QTest::keyClick(&w, Qt::Key_F10); }), "Проверка Пользователя");
  // The sign-in closed unanswered ended the program.
  EXPECT_EQ(f.dialogs.lastText(), "Доступ не разрешен!!!");
  EXPECT_FALSE(w.isVisible());
}

TEST_P(MainWindowOverTheTables, EnterStartsAnIssueUnlessAnotherButtonHasTheFocus) {
  ProgramFixture f;
  f.useEngine(GetParam());
  ASSERT_TRUE(f.create());
  ASSERT_TRUE(f.showMainWindow());
  TForm1& w = f.form1();
  w.ButtonVydacha->clearFocus();
  EXPECT_EQ(opened([&] { QTest::keyClick(&w, Qt::Key_Return); }), "Выдача кассет");
  w.ButtonCass->setFocus();
  EXPECT_EQ(opened([&] { QTest::keyClick(w.ButtonCass, Qt::Key_Return); }), "Просмотр кассет");
}

TEST_P(MainWindowOverTheTables, F12AndTheMenuExitEndTheProgramSavingTheJournal) {
  ProgramFixture f;
  f.useEngine(GetParam());
  f.startAsAdministrator();
  TForm1& w = f.form1();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  shop::shared().DayCash = store::Amount::fromRoubles(45);
  QTest::keyClick(&w, Qt::Key_F12);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(f.dayFile().substr(0, 4), "45\r\n");
}

TEST(MainWindow, TheAboutWindowClosesWithEsc) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  bool closed = false;
  test::whenModal([&](QWidget* w) {
    EXPECT_EQ(w->size(), QSize(400, 223));
    QTest::keyClick(w, Qt::Key_Escape);
    closed = !w->isVisible();
  });
  // trigger() returns only after the window has closed, so the callback is queued before it and
  // its result can be checked right after.
  f.form1().N11->trigger();
  EXPECT_TRUE(closed);
}

struct DateCase {
  platform::DateTime day;
  QString label;
};

TEST(MainWindow, TheDateInWords) {
  for (const DateCase& c : {DateCase{{2004, 3, 5, 9, 0, 0, 0}, "5 марта 2004 года"},
                            DateCase{{2026, 5, 1, 9, 0, 0, 0}, "1 мая 2026 года"},
                            DateCase{{2026, 12, 31, 9, 0, 0, 0}, "31 декабря 2026 года"}}) {
    // A fresh program for each date, as the clock must be set before create() fills the label.
    ProgramFixture f;
    f.clock.set(c.day);
    ASSERT_TRUE(f.create());
    // The day has no leading zero and the month stands in the genitive: the fifth of March reads
    // "5 марта", not "05 март".
    EXPECT_EQ(f.form1().LabelDate->text(), c.label);
  }
}

TEST(MainWindow, NewDateAddsWholeDaysToShortDateText) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  TForm1& w = f.form1();
  // 2004 is a leap year: one day on is 29.02, two days on 01.03.
  EXPECT_EQ(w.NewDate("28.02.04", 2), "01.03.04");
  EXPECT_EQ(w.NewDate("28.02.04", 0), "28.02.04");
  EXPECT_EQ(w.NewDate("31.12.26", 1), "01.01.27");
  // 2026 is no leap year, so the day before 1 March is the 28th.
  EXPECT_EQ(w.NewDate("01.03.26", -1), "28.02.26");
  // A day the calendar does not have gives empty text, as empty input does; it is not carried over
  // into March.
  EXPECT_EQ(w.NewDate("31.02.04", 1), "");
  EXPECT_EQ(w.NewDate("", 1), "");
}

TEST(MainWindow, EachTickSetsTheTimeAndMovesTheHands) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  TForm1& w = f.form1();
  f.clock.set({2026, 12, 21, 15, 0, 0, 0});
  // Called by hand, so the test need not wait for a real timer, and the standing clock makes the
  // expected text exact.
  w.Timer1Timer();
  EXPECT_EQ(w.LabelTime->text(), "15:00:00");
  // The dial has twelve hours: 15 - 12 = 3, so three in the afternoon must give the angles of hour
  // 3.
  EXPECT_EQ(w.angles(), app::handAngles(3, 0, 0));
  f.clock.set({2026, 12, 21, 9, 5, 7, 0});
  w.Timer1Timer();
  EXPECT_EQ(w.LabelTime->text(), "9:05:07");  // the hour without a leading zero
  // The dial and the hands are on the window: red at the second hand's end, blue at 12.
  w.show();
  QImage shot = w.centralWidget()->grab().toImage();
  app::ClockGeometry g;
  // Two pixels short of the hand's end, to hit the drawn line and not the background just beyond
  // it.
  app::ClockPoint tip = app::pointAt(g, w.angles().SecondAngle, g.SecondHandLength() - 2);
  EXPECT_EQ(shot.pixelColor(tip.x, tip.y), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(590, 270 - 115), QColor(Qt::blue));
}

// Centred by the window's inside, which the window manager cannot move between showings.
TEST_P(MainWindowOverTheTables, EveryWindowOpensCentredInTheSamePlaceEveryTime) {
  ProgramFixture f;
  f.useEngine(GetParam());
  f.startAsAdministrator();
  const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
  for (ui::ModalForm* form : f.form1().findChildren<ui::ModalForm*>()) {
    std::vector<QRect> shown;
    for (int time = 0; time < 3; ++time) {
      test::whenModal([&](QWidget* w) {
        shown.push_back(w->geometry());
        w->close();
      });
      form->showModal();
    }
    const std::string name = form->objectName().toStdString();
    ASSERT_EQ(shown.size(), 3u) << name;
    EXPECT_EQ(shown[0].center(), middle) << name;
    EXPECT_EQ(shown[1], shown[0]) << name;
    EXPECT_EQ(shown[2], shown[0]) << name;
  }
}

// A second copy's main window too: each copy puts it in the middle before it shows it.
TEST(MainWindow, OpensCentredOnTheDesktop) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  // start() returns before its sign-in appears, so the place is checked first and the callback
  // that closes the dialog is queued only afterwards.
  f.program->start();
  EXPECT_EQ(f.form1().QWidget::geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
  test::whenModal([](QWidget* signIn) { signIn->close(); });  // the sign-in it starts
  while (test::modalPending()) QTest::qWait(10);
}

VP_ON_BOTH_ENGINES(MainWindowOverTheTables);

TEST(Toolkit, StandardButtonsReadInRussian) {
  // Never shown: building the box is enough for Qt to make its buttons, whose own texts are
  // English unless translated. The "&" removed below only marks the access key.
  QMessageBox box(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Нет");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), "Отмена");
}

}  // namespace

namespace {

TEST(MainWindow, AnIndexFileThatCannotBeWrittenIsToldInABoxOnceTheWorkIsOver) {
  test::ProgramFixture f;
  // The file goes first, because a folder cannot be made under a name in use. With the index
  // missing, opening the table has to write a new one, and the folder makes that fail even for
  // root, whom file rights would not stop.
  std::filesystem::remove(f.base() / "CASS.MDX");
  std::filesystem::create_directory(f.base() / "CASS.MDX");  // nothing can be renamed over it
  ASSERT_TRUE(f.create());
  EXPECT_TRUE(f.dialogs.shown().empty());  // not in the middle of opening the tables
  // Lets the event loop run, where the box held back during create() is shown.
  QTest::qWait(20);
  ASSERT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
  EXPECT_NE(f.dialogs.lastText().find("CASS.MDX"), std::string::npos) << f.dialogs.lastText();
  EXPECT_TRUE(f.form1().Table1().isOpen());  // the shop works on without it
}

}  // namespace
