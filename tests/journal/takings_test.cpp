// The takings of past days as the window reads them: entries counted by their opening texts,
// a month of fixture day files with gaps and damaged files, its totals and its table.
#include "journal/takings.h"

#include <gtest/gtest.h>

#include <ostream>

#include "journal/journal.h"
#include "platform/code_page.h"
#include "tests/journal/journal_places.h"

namespace {

using journal::DayCounts;
using store::Amount;
using testing_support::readBytes;
using testing_support::writeBytes;

// A day of the desk as the windows write it: two issues to members, one against a deposit,
// a return with its fine, a payment and a new client, between two sign-ins.
std::string aDay() {
  journal::Journal j;
  j.addEntry("\r\nвошел Смирнова Ольга\t01.12.26\t\t10:00:00\r\n");
  for (const char* holder : {"\t1001", "\tЗалог", "\t1002"}) {
    j.addEntry("\r\nвыдача\t10:05:00");
    j.addEntry(holder);
    j.addEntry("\t\t000001");
    j.addEntry("\t\tоплачено 25 руб.");
  }
  j.addEntry("\r\nвозврат\t11:00:00");
  j.addEntry("\tзалог");
  j.addEntry("\t\t000001");
  j.addEntry("\r\nдолг за просрочку\t11:00:00");
  j.addEntry("\t000001");
  j.addEntry("\t\t15 руб.");
  j.addEntry("\r\nПроплата \t12:00:00");
  j.addEntry("\t1001");
  j.addEntry("\t\t\t85,5 руб.");
  j.addEntry("\r\nновый клиент\t13:00:00\r\n\t1003");
  j.addEntry("\r\nвошел Администратор\t01.12.26\t\t20:00:00\r\n");
  j.setTakings(Amount::parse("150,5").amount.value());
  return j.text();
}

struct CountCase {
  const char* what;
  std::string text;
  DayCounts counts;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.what; }

class CountEntries : public testing::TestWithParam<CountCase> {};

TEST_P(CountEntries, ByTheirOpeningTexts) { EXPECT_EQ(journal::countEntries(GetParam().text), GetParam().counts); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CountEntries,
    testing::Values(CountCase{"a day at the desk", aDay(), {2, 1, 1, 1, 1}},
                    CountCase{"only the takings", "0\r\n", {}},
                    CountCase{"the takings line is no entry", "выдача\t1\r\n\tЗалог", {}},
                    // A file edited by hand on another system: bare LF or CR ends a line too.
                    CountCase{"bare line breaks", "5\n\nвозврат\t1\n\t1001\rПроплата \t2\r\t1001", {0, 0, 1, 1, 0}},
                    CountCase{"an issue cut off before its holder", "5\r\n\r\nвыдача\t10:00:00", {1, 0, 0, 0, 0}},
                    CountCase{"words that only begin alike", "0\r\nвыдачас\t1\r\nвозвраты\r\n\tвыдача\t1\r\nПроплата\t1",
                              {}}),
    [](const auto& info) {
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

class TakingsOfAMonth : public ::testing::Test, public testing_support::JournalPlaces {
 protected:
  void SetUp() override {
    writeBytes(hidden("01.12.26.vip"), platform::utf8ToCp1251(aDay()).value());
    writeBytes(hidden("03.12.26.VIP"), "0\r\n");      // a copy from Windows, its name in capitals
    writeBytes(hidden("04.12.26.vip"), "сто\r\n");     // no amount on line 1
    writeBytes(hidden("05.12.26.vip"), "10\r\n\x98");  // a byte Windows-1251 does not have
    writeBytes(hidden("31.12.26.vip"), "1000\r\n");
    writeBytes(hidden("15.11.26.vip"), "200\r\n");
    writeBytes(program("02.12.26.vip"), "999\r\n");    // the program folder's copies are not read
  }
};

TEST_F(TakingsOfAMonth, ReadsTheDaysLeavesGapsAndNamesTheDamagedFilesUntouched) {
  const std::string damaged4 = readBytes(hidden("04.12.26.vip")), damaged5 = readBytes(hidden("05.12.26.vip"));
  journal::MonthTakings m = journal::readMonth(places.hiddenDir, 2026, 12);
  ASSERT_EQ(m.days.size(), 31u);
  EXPECT_TRUE(m.days[0].hasFile);
  EXPECT_EQ(m.days[0].takings, Amount::parse("150,5").amount);
  EXPECT_EQ(m.days[0].counts, (DayCounts{2, 1, 1, 1, 1}));
  EXPECT_FALSE(m.days[1].hasFile) << "a day without a file in the hidden folder is a gap";
  EXPECT_TRUE(m.days[2].hasFile);
  EXPECT_FALSE(m.days[3].hasFile);
  EXPECT_FALSE(m.days[4].hasFile);
  EXPECT_EQ(m.days[30].takings, Amount::fromRoubles(1000));
  EXPECT_EQ(m.total, Amount::parse("1150,5").amount);
  EXPECT_EQ(m.daysWithFile, 3);
  ASSERT_EQ(m.damaged.size(), 2u);
  EXPECT_EQ(m.damaged[0].fileName, "04.12.26.vip");
  EXPECT_NE(m.damaged[0].reason.find("сто"), std::string::npos) << m.damaged[0].reason;
  EXPECT_EQ(m.damaged[1].fileName, "05.12.26.vip");
  EXPECT_EQ(readBytes(hidden("04.12.26.vip")), damaged4);
  EXPECT_EQ(readBytes(hidden("05.12.26.vip")), damaged5);
}

TEST_F(TakingsOfAMonth, TheTableToCopyHasEveryDayAndTheTotal) {
  std::string text = journal::monthTableText(journal::readMonth(places.hiddenDir, 2026, 12));
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], "Дата\tВыручка\tВыдачи клиентам\tВыдачи под залог\tВозвраты\tПроплаты\tНовые клиенты");
  EXPECT_EQ(lines[1], "01.12.26\t150,50\t2\t1\t1\t1\t1");
  EXPECT_EQ(lines[2], "02.12.26\tнет файла\t\t\t\t\t");
  EXPECT_EQ(lines[32], "Итого\t1\u00a0150,50\t2\t1\t1\t1\t1") << "the totals of every column";
}

TEST(TakingsMonths, TwelveUpToTheMonthAcrossTheYear) {
  auto months = journal::twelveMonthsTo(2026, 3);
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months.front(), std::make_pair(2025, 4));
  EXPECT_EQ(months.back(), std::make_pair(2026, 3));
  EXPECT_EQ(journal::shiftMonth(2026, 1, -1), std::make_pair(2025, 12));
  EXPECT_EQ(journal::shiftMonth(2026, 12, 1), std::make_pair(2027, 1));
  EXPECT_EQ(journal::monthTitle(2026, 3), "Март 2026");
  EXPECT_EQ(journal::monthLabel(2005, 12), "дек 05");
}

TEST(TakingsMonths, AMonthWhoseTotalWouldOverflowLeavesTheDayOutAndNamesIt) {
  Amount huge = Amount::fromUnits(INT64_MAX - 5);
  std::vector<journal::DayTakings> days = {{{2026, 12, 1}, true, huge, {}}, {{2026, 12, 2}, true, huge, {}}};
  journal::MonthTakings m = journal::assembleMonth(2026, 12, days, {});
  EXPECT_EQ(m.total, huge);
  ASSERT_EQ(m.damaged.size(), 1u);
  EXPECT_EQ(m.damaged[0].fileName, "02.12.26.vip");
  EXPECT_FALSE(m.days[1].hasFile);
}

}  // namespace
