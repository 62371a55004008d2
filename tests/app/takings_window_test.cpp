// «Выручка» on the administrator's menu, driven headless over fixture day files in the hidden
// folder: the bars, the month totals, the tooltips, the table to copy and the damaged file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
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

std::vector<double> valuesOf(const QBarSet* set) {
  std::vector<double> out;
  for (int i = 0; i < set->count(); ++i) out.push_back(set->at(i));
  return out;
}

class TakingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(f.hiddenDir());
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

    QTest::mouseClick(t->ButtonCopy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), t->tableText());
    EXPECT_TRUE(t->tableText().startsWith("Дата\tВыручка\t"));

    QTest::mouseClick(t->ButtonPrev, Qt::LeftButton);
    EXPECT_EQ(t->LabelMonth->text(), "Ноябрь 2026");
    EXPECT_EQ(t->LabelTotalValue->text(), "1\u00a0000,00 руб.");
    EXPECT_EQ(valuesOf(t->DaySet).size(), 30u);
    EXPECT_EQ(valuesOf(t->MonthSet).front(), 5) << "the twelve months move with the month shown";
    EXPECT_TRUE(t->ButtonNext->isEnabled());
    QTest::keyClick(t, Qt::Key_Escape);
  });
  f.form1().N13->trigger();
  EXPECT_TRUE(ran) << "the window did not open";
  EXPECT_EQ(readBytes(f.hiddenDir() / "04.12.26.vip"), damaged) << "the damaged file was written";
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
}

}  // namespace
