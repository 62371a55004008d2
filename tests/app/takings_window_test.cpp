// «Выручка» on the administrator's menu, driven headless over fixture day files in the hidden
// folder: the bars, the month totals, the tooltips, the table to copy and the damaged file, the
// comparisons, clicks on every bar, and the keyboard and screen reader's way round.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBarSet>
#include <QChartView>
#include <QHeaderView>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/Procat.h"
#include "journal/UnitTakings.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"

namespace {

using test::ProgramFixture;
using testing_support::readBytes;
using testing_support::writeBytes;

// Copies the bar heights into a vector, so that a whole row of bars can be compared at once and
// printed on failure.
std::vector<double> valuesOf(const QBarSet* set) {
  std::vector<double> out;
  for (int i = 0; i < set->count(); ++i) out.push_back(set->at(i));
  return out;
}

// The day files are written before any test starts the program. Between them they cover an
// ordinary day, a damaged one, days without a file, and months at both edges of the yearly chart.
class TakingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(f.hiddenDir());
    // One issue to a client, one against a deposit and one return, with takings of 150,5: the
    // tooltip for 1 December must count exactly these.
    writeBytes(f.hiddenDir() / "01.12.26.vip",
               test::cp1251("150,5\r\n\r\nвыдача\t10:00:00\r\n\t1001\r\n\t\t000001\r\n\t\tоплачено 150,5 руб.\r\n"
                            "\r\nвыдача\t11:00:00\r\n\tЗалог\r\n\r\nвозврат\t12:00:00\r\n\tзалог\r\n\t\t000001"));
    writeBytes(f.hiddenDir() / "03.12.26.vip", "20\r\n");
    writeBytes(f.hiddenDir() / "04.12.26.vip", "двадцать\r\n");  // damaged: no amount on line 1
    writeBytes(f.hiddenDir() / "15.11.26.vip", "1000\r\n");
    writeBytes(f.hiddenDir() / "15.01.26.vip", "7\r\n");
    writeBytes(f.hiddenDir() / "15.12.25.vip", "5\r\n");  // thirteen months back: not among the twelve
  }
  ProgramFixture f;
};

TEST_F(TakingsWindow, TheMenuItemIsTheAdministratorsAlone) {
  f.startAsAdministrator();
  EXPECT_EQ(f.form1().N13->text(), "Выручка");
  EXPECT_TRUE(f.form1().N13->isEnabled());
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_FALSE(f.form1().N13->isEnabled()) << "a cashier after the administrator";
}

TEST_F(TakingsWindow, OpensOnTheMonthWithItsBarsTotalsAndTheDamagedFileNamed) {
  const std::string damaged = readBytes(f.hiddenDir() / "04.12.26.vip");
  f.startAsAdministrator();
  bool ran = false;
  test::whenModal([&](QWidget* w) {
    ran = true;
    auto* t = qobject_cast<TFormTakings*>(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->windowTitle(), "Выручка");
    EXPECT_EQ(t->LabelMonth->text(), "Декабрь 2026");
    EXPECT_EQ(t->LabelTotalValue->text(), "170,50 руб.");  // today's file of the sign-in holds 0
    std::vector<double> days = valuesOf(t->DaySet);
    ASSERT_EQ(days.size(), 31u);
    EXPECT_EQ(days[0], 150.5);
    EXPECT_EQ(days[1], 0) << "a day without a file is a gap";
    EXPECT_EQ(days[2], 20);
    EXPECT_EQ(days[3], 0) << "the damaged file is skipped";
    std::vector<double> months = valuesOf(t->MonthSet);
    EXPECT_EQ(months, (std::vector<double>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1000, 170.5}));
    EXPECT_EQ(t->LabelDamaged->text(), "Пропущены повреждённые файлы: 04.12.26.vip");
    EXPECT_EQ(t->barToolTip(1).toStdString(),
              "1 декабря 2026: 150,50 руб.\nВыдачи клиентам: 1\nВыдачи под залог: 1\nВозвраты: 1\nПроплаты: 0\nНовые клиенты: 0");
    EXPECT_EQ(t->barToolTip(2).toStdString(), "2 декабря 2026: нет дневного файла");
    EXPECT_EQ(t->TableDays->rowCount(), 32) << "every day and the totals";
    EXPECT_EQ(t->TableDays->item(0, 1)->text(), "150,50");
    EXPECT_FALSE(t->ButtonNext->isEnabled()) << "no month after this one yet";
    EXPECT_EQ(t->TableDays->item(20, 1)->text(), "0,00") << "today, its file of the sign-in";
    EXPECT_EQ(t->TableDays->item(21, 1)->text(), "ещё не наступил");
    EXPECT_EQ(t->barToolTip(22).toStdString(), "22 декабря 2026: день ещё не наступил");
    EXPECT_EQ(t->TableDays->item(31, 0)->text(), "Итого");
    EXPECT_EQ(t->TableDays->item(31, 1)->text(), "170,50");
    EXPECT_EQ(t->TableDays->item(31, 2)->text(), "1");
    EXPECT_EQ(t->LabelAverage->text(), "Средний день: 56,83 руб. (дней с файлом: 3)");
    EXPECT_TRUE(t->LabelMonthAgo->text().startsWith(
        "Месяц назад (1–21 ноября 2026): 1\u00a0000,00 руб., разница -829,50 руб. (-8"))
        << t->LabelMonthAgo->text().toStdString();
    EXPECT_TRUE(t->LabelYearAgo->text().startsWith("Год назад (1–21 декабря 2025): 5,00 руб., разница +165,50 руб."))
        << t->LabelYearAgo->text().toStdString();

    QTest::mouseClick(t->ButtonCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), t->tableText());
    EXPECT_TRUE(t->tableText().startsWith("Дата\tВыручка\t"));

    QTest::mouseClick(t->ButtonPrev, Qt::LeftButton);
    EXPECT_EQ(t->LabelMonth->text(), "Ноябрь 2026");
    EXPECT_EQ(t->LabelTotalValue->text(), "1\u00a0000,00 руб.");
    EXPECT_EQ(valuesOf(t->DaySet).size(), 30u);
    EXPECT_EQ(valuesOf(t->MonthSet).front(), 5) << "the twelve months move with the month shown";
    EXPECT_TRUE(t->ButtonNext->isEnabled());
    EXPECT_EQ(t->LabelMonthAgo->text(), "Месяц назад (октябрь 2026): нет дневных файлов") << "a month over: whole months";
    QTest::keyClick(t, Qt::Key_Escape);
  });
  f.form1().N13->trigger();
  EXPECT_TRUE(ran) << "the window did not open";
  EXPECT_EQ(readBytes(f.hiddenDir() / "04.12.26.vip"), damaged) << "the damaged file was written";
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
}

// A year and more of open days, every one with takings, up to today (21.12.26).
void writeYearOfDays(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  store::Date today{2026, 12, 21};
  for (int back = 0; back < 400; ++back) {
    store::Date d = today.addDays(-back);
    writeBytes(dir / (d.shortText() + ".vip"), std::to_string(10 + back % 30) + "\r\n");
  }
}

// A click on a month's bar used to rebuild the charts inside the click, and the mouse's
// release went to a bar already deleted. Every bar of both charts, months back and forth.
TEST(TakingsWindowClicks, EveryBarOfBothChartsMonthsBackAndForth) {
  ProgramFixture f;
  writeYearOfDays(f.hiddenDir());
  f.startAsAdministrator();
  int monthsOpened = 0;
  test::whenModal([&](QWidget* w) {
    auto* t = qobject_cast<TFormTakings*>(w);
    ASSERT_NE(t, nullptr);
    QApplication::setActiveWindow(t);
    auto click = [&](QChartView* chart, int index) {
      // As a hand clicks: the window is painted between the press and the release.
      const QPoint at = t->barPoint(chart, index);
      QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, at);
      QTest::qWait(1);
      QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, at);
      QTest::qWait(1);  // the month opened after the click, and its bars laid out
    };
    // From the month of today each month's bar, every day's bar of the month it opens, then
    // ▶ back to today's month.
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(t->LabelMonth->text(), "Декабрь 2026");
      ASSERT_GT(t->MonthSet->at(i), 0) << i;
      click(t->ChartMonths, i);
      EXPECT_EQ(std::make_pair(t->shownYear(), t->shownMonth()), journal::shiftMonth(2026, 12, i - 11)) << "bar " << i;
      ++monthsOpened;
      for (int day = 0; day < t->DaySet->count(); ++day) {
        if (t->DaySet->at(day) <= 0) continue;  // a day to come has no bar
        click(t->ChartDays, day);
        EXPECT_EQ(t->TableDays->currentRow(), day) << "the day's bar finds its row";
      }
      click(t->ChartMonths, 11);  // the month itself, once more
      // A double click on the month's own bar, and on the first day's: the next click goes to
      // the bar under it, not to the bar clicked twice.
      QTest::mouseDClick(t->ChartMonths->viewport(), Qt::LeftButton, {}, t->barPoint(t->ChartMonths, 11));
      QTest::qWait(1);
      EXPECT_EQ(std::make_pair(t->shownYear(), t->shownMonth()), journal::shiftMonth(2026, 12, i - 11));
      QTest::mouseDClick(t->ChartDays->viewport(), Qt::LeftButton, {}, t->barPoint(t->ChartDays, 0));
      click(t->ChartDays, 1);
      EXPECT_EQ(t->TableDays->currentRow(), 1);
      for (int on = i; on < 11; ++on) QTest::mouseClick(t->ButtonNext, Qt::LeftButton);
    }
    t->close();
  });
  f.form1().N13->trigger();
  EXPECT_EQ(monthsOpened, 12);
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
}

TEST_F(TakingsWindow, KeysAndAScreenReaderReachEveryFigure) {
  f.startAsAdministrator();
  bool ran = false;
  test::whenModal([&](QWidget* w) {
    ran = true;
    auto* t = qobject_cast<TFormTakings*>(w);
    ASSERT_NE(t, nullptr);
    QApplication::setActiveWindow(t);
    EXPECT_EQ(t->ChartDays->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(t->ChartMonths->focusPolicy(), Qt::NoFocus);

    // Tab goes round the window, through the tables and out of them.
    t->ButtonPrev->setFocus(Qt::TabFocusReason);
    std::vector<std::string> stops;
    for (int i = 0; i < 11; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      stops.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(stops, (std::vector<std::string>{"LabelTotalValue", "LabelAverage", "LabelMonthAgo", "LabelYearAgo",
                                               "TableMonths", "TableDays", "ButtonSave", "ButtonPrint", "ButtonCopy",
                                               "ButtonClose", "ButtonPrev"}))
        << "the next month's button is off in the month of today";

    // The twelve months' chart as a table a screen reader reads with its headings.
    QAccessibleInterface* months = QAccessible::queryAccessibleInterface(t->TableMonths);
    ASSERT_NE(months, nullptr);
    ASSERT_NE(months->tableInterface(), nullptr);
    EXPECT_EQ(months->text(QAccessible::Name), "Выручка по месяцам");
    EXPECT_EQ(months->tableInterface()->rowCount(), 12);
    QAccessibleInterface* last = months->tableInterface()->cellAt(11, 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), "170,50");
    QList<QAccessibleInterface*> heads = last->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0]->text(QAccessible::Name), "Выручка");
    for (QAccessibleInterface* h : heads)  // Qt makes the heading's cell anew for each question and leaves it to us
      if (QAccessible::uniqueId(h) == 0) QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(h));
    EXPECT_EQ(months->tableInterface()->cellAt(10, 0)->text(QAccessible::Name), "ноя 26");
    QAccessibleInterface* days = QAccessible::queryAccessibleInterface(t->TableDays);
    EXPECT_EQ(days->tableInterface()->cellAt(31, 1)->text(QAccessible::Name), "170,50") << "the month's totals";

    // The last column fills the table, also after a month back.
    auto lastColumnReachesTheEdge = [&] {
      QHeaderView* h = t->TableDays->horizontalHeader();
      int col = h->count() - 1;
      return h->sectionViewportPosition(col) + h->sectionSize(col) == h->viewport()->width();
    };
    EXPECT_TRUE(lastColumnReachesTheEdge());

    // Enter on a month of the table opens it; the window stays.
    t->TableMonths->setFocus(Qt::TabFocusReason);
    t->TableMonths->setCurrentCell(10, 0);
    QTest::keyClick(t->TableMonths, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(t->LabelMonth->text(), "Ноябрь 2026");
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(lastColumnReachesTheEdge()) << "after another month";
    QTest::mouseClick(t->ButtonPrev, Qt::LeftButton);
    EXPECT_TRUE(lastColumnReachesTheEdge()) << "after ◀";
    t->close();
  });
  f.form1().N13->trigger();
  EXPECT_TRUE(ran);
}

}  // namespace
