// The takings of past days as the window reads them: entries counted by their opening texts,
// a month of fixture day files with gaps and damaged files, its totals and its table, money
// as the shop writes it, the month set against earlier ones, days to come and new members.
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
  // The line under the opening text decides what kind of issue it is: the cards 1001 and 1002 make
  // two member issues, "Залог" makes the one against a deposit.
  for (const char* holder : {"\t1001", "\tЗалог", "\t1002"}) {
    j.addEntry("\r\nвыдача\t10:05:00");
    j.addEntry(holder);
    j.addEntry("\t\t000001");
    j.addEntry("\t\tоплачено 25 руб.");
  }
  j.addEntry("\r\nвозврат\t11:00:00");
  j.addEntry("\tзалог");
  j.addEntry("\t\t000001");
  // An entry of its own, and one that adds to no count. The line under it holds the code seen in
  // the issues, not a card number.
  j.addEntry("\r\nдолг за просрочку\t11:00:00");
  j.addEntry("\t000001");
  j.addEntry("\t\t15 руб.");
  // The blank before the tab is part of the opening text: "Проплата" followed directly by a tab is
  // not counted, as the last of the cases below checks.
  j.addEntry("\r\nПроплата \t12:00:00");
  j.addEntry("\t1001");
  j.addEntry("\t\t\t85,5 руб.");
  // Card 1003 is named nowhere earlier in the day, so the tests of new members can count it as new
  // on the 1st.
  j.addEntry("\r\nновый клиент\t13:00:00\r\n\t1003");
  j.addEntry("\r\nвошел Администратор\t01.12.26\t\t20:00:00\r\n");
  j.setTakings(Amount::parse("150,5").amount.value());
  return j.text();
}

struct CountCase {
  const char* what;
  std::string text;
  // The first number is issues to members, the third and fourth are returns and payments. The
  // whole set is compared at once, so an entry put under the wrong count fails like a missed one.
  DayCounts counts;
};

// GoogleTest finds this overload through the argument's type and prints the case's words in a
// failure instead of the bytes of the struct.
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
      // GoogleTest takes only letters, digits and underscores in a parameter's name, so "a day at
      // the desk" becomes a_day_at_the_desk. The names must also stay distinct after this
      // replacement.
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

class TakingsOfAMonth : public ::testing::Test, public testing_support::JournalPlaces {
 protected:
  // The amounts are chosen so that a wrong file shows in the total: December is 150,5 + 0 + 1000 =
  // 1150,5, and November's 200 or the program folder's 999 would change it.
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
  // Taken before the month is read, so that the comparison at the end would catch a reader that
  // rewrites or repairs a damaged file.
  const std::string damaged4 = readBytes(hidden("04.12.26.vip")), damaged5 = readBytes(hidden("05.12.26.vip"));
  journal::MonthTakings m = journal::readMonth(places.hiddenDir, 2026, 12);
  // Every calendar day has its element, with or without a file, so days[0] is the 1st and days[30]
  // the 31st.
  ASSERT_EQ(m.days.size(), 31u);
  EXPECT_TRUE(m.days[0].hasFile);
  EXPECT_EQ(m.days[0].takings, Amount::parse("150,5").amount);
  EXPECT_EQ(m.days[0].counts, (DayCounts{2, 1, 1, 1, 1}));
  EXPECT_FALSE(m.days[1].hasFile) << "a day without a file in the hidden folder is a gap";
  EXPECT_TRUE(m.days[2].hasFile);
  // A damaged file leaves its day looking like a gap; only the damaged list tells the two apart.
  EXPECT_FALSE(m.days[3].hasFile);
  EXPECT_FALSE(m.days[4].hasFile);
  EXPECT_EQ(m.days[30].takings, Amount::fromRoubles(1000));
  EXPECT_EQ(m.total, Amount::parse("1150,5").amount);
  // The 1st, the 3rd and the 31st. Takings of 0 still make a day with a file, while the damaged
  // 4th and 5th are left out.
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
  // The split relies on the last line ending in a line break too: pos then lands exactly on
  // text.size() and the loop ends.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  // A heading, 31 days and the total, so lines[n] is the nth of December and lines[32] the total.
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], "Дата\tВыручка\tВыдачи клиентам\tВыдачи под залог\tВозвраты\tПроплаты\tНовые клиенты");
  EXPECT_EQ(lines[1], "01.12.26\t150,50\t2\t1\t1\t1\t1");
  // A day without a file keeps all seven cells, five of them empty, so the columns stay in line
  // when the text is pasted into a table.
  EXPECT_EQ(lines[2], "02.12.26\tнет файла\t\t\t\t\t");
  EXPECT_EQ(lines[32], "Итого\t1\u00a0150,50\t2\t1\t1\t1\t1") << "the totals of every column";
}

TEST(TakingsMonths, TwelveUpToTheMonthAcrossTheYear) {
  auto months = journal::twelveMonthsTo(2026, 3);
  ASSERT_EQ(months.size(), 12u);
  // Both ends are included: April 2025 to March 2026 is twelve months, the given one last.
  EXPECT_EQ(months.front(), std::make_pair(2025, 4));
  EXPECT_EQ(months.back(), std::make_pair(2026, 3));
  EXPECT_EQ(journal::shiftMonth(2026, 1, -1), std::make_pair(2025, 12));
  EXPECT_EQ(journal::shiftMonth(2026, 12, 1), std::make_pair(2027, 1));
  EXPECT_EQ(journal::monthTitle(2026, 3), "Март 2026");
  EXPECT_EQ(journal::monthLabel(2005, 12), "дек 05");
}

TEST(TakingsMonths, AMonthWhoseTotalWouldOverflowLeavesTheDayOutAndNamesIt) {
  // One such day fits in the 64-bit total, but two do not: the second would pass INT64_MAX. The
  // total therefore stays at the first day's amount, and the second day is reported under the file
  // name made from its date.
  Amount huge = Amount::fromUnits(INT64_MAX - 5);
  std::vector<journal::DayTakings> days = {{{2026, 12, 1}, true, huge, {}}, {{2026, 12, 2}, true, huge, {}}};
  journal::MonthTakings m = journal::assembleMonth(2026, 12, days, {});
  EXPECT_EQ(m.total, huge);
  ASSERT_EQ(m.damaged.size(), 1u);
  EXPECT_EQ(m.damaged[0].fileName, "02.12.26.vip");
  EXPECT_FALSE(m.days[1].hasFile);
}

// Money text: kopecks always, thousands apart by a NO-BREAK SPACE, halves to even.
struct MoneyCase {
  // Ten-thousandths of a rouble: 4180000 is 418 roubles and 100 units are one kopeck.
  int64_t units;
  const char* money;
  // The sign follows the rounded amount: 50 units round to nothing and get no plus, while 150
  // become "+0,02".
  const char* signedMoney;
  // No thousands separators, but a minus is kept.
  const char* plain;
};

TEST(TakingsMoney, WrittenAsTheShopReadsMoney) {
  const MoneyCase cases[] = {
      {0, "0,00", "0,00", "0,00"},
      {4180000, "418,00", "+418,00", "418,00"},
      {2512500, "251,25", "+251,25", "251,25"},
      {3525000, "352,50", "+352,50", "352,50"},
      {9990000, "999,00", "+999,00", "999,00"},
      {10000000, "1\u00a0000,00", "+1\u00a0000,00", "1000,00"},
      {12345000, "1\u00a0234,50", "+1\u00a0234,50", "1234,50"},
      {-200000, "-20,00", "-20,00", "-20,00"},
      {12345678912, "1\u00a0234\u00a0567,89", "+1\u00a0234\u00a0567,89", "1234567,89"},
      {12345, "1,23", "+1,23", "1,23"},       // 1,2345 rouble
      {50, "0,00", "0,00", "0,00"},           // half a kopeck to the even 0
      {150, "0,02", "+0,02", "0,02"},         // one and a half to the even 2
      {-40, "0,00", "0,00", "0,00"},          // no "-0,00"
      {-12345000, "-1\u00a0234,50", "-1\u00a0234,50", "-1234,50"},
      {INT64_MIN, "-922\u00a0337\u00a0203\u00a0685\u00a0477,58", "-922\u00a0337\u00a0203\u00a0685\u00a0477,58",
       "-922337203685477,58"},
  };
  // INT64_MIN is among the cases because its magnitude does not fit in int64_t, so plain negation
  // cannot be used to drop its sign.
  for (const MoneyCase& c : cases) {
    Amount a = Amount::fromUnits(c.units);
    EXPECT_EQ(journal::moneyText(a), c.money) << c.units;
    EXPECT_EQ(journal::signedMoneyText(a), c.signedMoney) << c.units;
    EXPECT_EQ(journal::plainMoneyText(a), c.plain) << c.units;
  }
}

// Three Decembers and a November of fixture day files, today the 21st of December 2026.
class TakingsCompared : public ::testing::Test, public testing_support::JournalPlaces {
 protected:
  // The late days matter: November's 1000 on the 30th and the 600 of 31 December 2025 must drop
  // out when only the first 21 days are compared.
  void SetUp() override {
    const std::pair<const char*, const char*> files[] = {
        {"01.12.26.vip", "100\r\n"},   {"02.12.26.vip", "200,5\r\n"}, {"21.12.26.vip", "50\r\n"},
        {"01.11.26.vip", "80\r\n"},    {"02.11.26.vip", "20\r\n"},    {"30.11.26.vip", "1000\r\n"},
        {"01.12.25.vip", "400\r\n"},   {"31.12.25.vip", "600\r\n"},
    };
    for (auto [name, text] : files) writeBytes(hidden(name), text);
  }
  journal::MonthTakings month(int y, int m) { return journal::readMonth(places.hiddenDir, y, m, today); }
  const store::Date today{2026, 12, 21};
};

TEST_F(TakingsCompared, TotalsAverageAndComparisonsDayForDay) {
  journal::MonthTakings dec = month(2026, 12), nov = month(2026, 11), decBefore = month(2025, 12);
  EXPECT_EQ(journal::moneyText(dec.total), "350,50");
  // The sum is divided by the days that have a file, not by the 21 days gone: 350,50 / 3 = 116,83.
  EXPECT_EQ(journal::averageText(dec), "Средний день: 116,83 руб. (дней с файлом: 3)");
  EXPECT_EQ(journal::averageText(month(2026, 10)), "Средний день: нет дневных файлов");
  // A running month counts today as well, a month gone by gives its full length, and a month not
  // yet begun gives 0.
  EXPECT_EQ(journal::daysCome(2026, 12, today), 21);
  EXPECT_EQ(journal::daysCome(2026, 11, today), 30);
  EXPECT_EQ(journal::daysCome(2027, 1, today), 0);

  struct Case {
    const char* what;
    // References, so the months compared are named locals that outlive the table.
    const journal::MonthTakings& month;
    const journal::MonthTakings& earlier;
    int through;
    const char* lead;
    const char* text;
  };
  journal::MonthTakings oct = month(2026, 10), janAfter = month(2027, 1), novBefore = month(2025, 11);
  // Running December has 100 + 200,50 + 50 = 350,50. November's first 21 days hold 80 + 20 = 100,
  // a difference of +250,50 or 250,5 %; December 2025 holds 400 there, and -49,50 / 400 is -12,375
  // %, written -12,4. With 0 days to compare, as for January, December's files do not count and
  // the text says there are none.
  const Case cases[] = {
      {"a running month meets as many days of the month before", dec, nov, 21, "Месяц назад",
       "Месяц назад (1–21 ноября 2026): 100,00 руб., разница +250,50 руб. (+250,5\u00a0%)"},
      {"and of the year before", dec, decBefore, 21, "Год назад",
       "Год назад (1–21 декабря 2025): 400,00 руб., разница -49,50 руб. (-12,4\u00a0%)"},
      {"a month over meets the whole month", nov, oct, 30, "Месяц назад",
       "Месяц назад (октябрь 2026): нет дневных файлов"},
      {"a whole month against a shorter one", decBefore, novBefore, 31, "Месяц назад",
       "Месяц назад (ноябрь 2025): нет дневных файлов"},
      {"the first day alone", dec, nov, 1, "Месяц назад",
       "Месяц назад (1 ноября 2026): 80,00 руб., разница +20,00 руб. (+25,0\u00a0%)"},
      {"equal takings", nov, nov, 30, "Месяц назад",
       "Месяц назад (ноябрь 2026): 1\u00a0100,00 руб., разница 0,00 руб. (0,0\u00a0%)"},
      {"an earlier month that took nothing", janAfter, dec, 0, "Месяц назад",
       "Месяц назад (декабрь 2026): нет дневных файлов"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(journal::comparisonText(journal::compare(c.month, c.earlier, c.through), c.lead), c.text) << c.what;

  // A month whose earlier month has files that took nothing: a difference, no percent.
  writeBytes(hidden("01.09.26.vip"), "0\r\n");
  // The 31 days of October run past September's 30, and the text still names the whole month.
  // Percent stays unset because the earlier sum, the divisor, is zero.
  journal::Comparison zero = journal::compare(month(2026, 10), month(2026, 9), 31);
  EXPECT_FALSE(zero.percent);
  EXPECT_EQ(journal::comparisonText(zero, "Месяц назад"), "Месяц назад (сентябрь 2026): 0,00 руб., разница 0,00 руб.");
}

TEST_F(TakingsCompared, DaysAfterTodayAreToComeNotMissing) {
  // Today is the 21st, so days[20] is today and days[21] the first day to come.
  journal::MonthTakings dec = month(2026, 12);
  EXPECT_FALSE(dec.days[19].future) << "the 20th has no file: a day missed";
  EXPECT_FALSE(dec.days[20].future) << "today";
  EXPECT_TRUE(dec.days[21].future);
  EXPECT_TRUE(dec.days[30].future);
  EXPECT_EQ(journal::dayCells(dec.days[19])[1], "нет файла");
  EXPECT_EQ(journal::dayCells(dec.days[21]), (std::vector<std::string>{"22.12.26", "ещё не наступил", "", "", "", "", ""}));
  EXPECT_EQ(journal::dayToolTip(dec.days[21]), "22 декабря 2026: день ещё не наступил");
  EXPECT_EQ(journal::dayToolTip(dec.days[19]), "20 декабря 2026: нет дневного файла");
  EXPECT_TRUE(month(2027, 1).days[0].future);
  EXPECT_FALSE(month(2026, 11).days[2].future);
  EXPECT_FALSE(journal::readMonth(places.hiddenDir, 2026, 12).days[30].future) << "no today given: none to come";
}

// New members: the card numbers that a "новый клиент" entry names first in the day files.
TEST(TakingsNewMembers, CardsFirstNamedByANewClientEntry) {
  using journal::CardMention;
  // Cards come in the order of the text, true only for those under a new client entry. Deposits in
  // either spelling and cassette codes give no mention, nor does the last entry, which ends before
  // its card.
  EXPECT_EQ(journal::cardMentions("0\r\n\r\nвыдача\t10:00:00\r\n\t1001\r\n\t\t000001\r\n\r\nвыдача\t10:01:00\r\n\tЗалог"
                                  "\r\n\r\nвозврат\t11:00:00\r\n\tзалог\r\n\t\t000001\r\n\r\nПроплата \t12:00:00\r\n\t1002"
                                  "\r\n\r\nновый клиент\t13:00:00\r\n\t1003\r\n\r\nновый клиент\t13:05:00"),
            (std::vector<CardMention>{{"1001", false}, {"1002", false}, {"1003", true}}));

  struct Case {
    const char* what;
    std::vector<std::string> days;  // journal texts in date order
    std::vector<int> newMembers;
  };
  // The same text serves as a registration and as a later edit: only what the earlier days and
  // entries named tells them apart.
  const std::string registered = "0\r\n\r\nновый клиент\t10:00:00\r\n\t2001\r\n";
  const Case cases[] = {
      {"a member registered", {registered}, {1}},
      {"registered, then edited the same day", {registered + "\r\nновый клиент\t11:00:00\r\n\t2001\r\n"}, {1}},
      {"registered, edited the next day", {registered, registered}, {1, 0}},
      {"a member the files knew from an issue, edited", {"0\r\n\r\nвыдача\t9:00:00\r\n\t2001\r\n\t\t000001\r\n", registered}, {0, 0}},
      {"a member known from a payment the same day before the edit",
       {"0\r\n\r\nПроплата \t9:00:00\r\n\t2001\r\n\t\t\t50 руб.\r\n\r\nновый клиент\t10:00:00\r\n\t2001\r\n"}, {0}},
      {"two members and a deposit", {"0\r\n\r\nвыдача\t9:00:00\r\n\tЗалог\r\n\r\nновый клиент\t10:00:00\r\n\t2001"
                                     "\r\n\r\nновый клиент\t10:30:00\r\n\t2002\r\n"}, {2}},
  };
  for (const Case& c : cases) {
    // One CardsSeen per case, carried from day to day: it remembers the cards named so far, so the
    // days must be fed in date order. A fresh one keeps card 2001 of one case from being known in
    // the next.
    journal::CardsSeen seen;
    std::vector<int> counts;
    for (const std::string& day : c.days) counts.push_back(seen.newMembers(journal::cardMentions(day)));
    EXPECT_EQ(counts, c.newMembers) << c.what;
  }
}

// Both writes below replace files that SetUp made; the 31st keeps its 1000, so the total stays
// 1150,50.
TEST_F(TakingsOfAMonth, NewMembersAreCountedAgainstTheDaysBeforeAcrossMonths) {
  // 1003 is the new client of the 1st (aDay); 1001 and 1002 came in November; 1004 is new on the 31st.
  writeBytes(hidden("15.11.26.vip"),
             platform::utf8ToCp1251("200\r\n\r\nновый клиент\t10:00:00\r\n\t1001\r\n\r\nПроплата \t11:00:00\r\n\t1002\r\n").value());
  writeBytes(hidden("31.12.26.vip"), platform::utf8ToCp1251("1000\r\n\r\nновый клиент\t10:00:00\r\n\t1001\r\n"
                                                            "\r\nновый клиент\t10:10:00\r\n\t1003\r\n"
                                                            "\r\nновый клиент\t10:20:00\r\n\t1004\r\n").value());
  // The two months are read independently, so December has to learn of 1001 from the November file
  // itself and not from this result.
  journal::MonthTakings nov = journal::readMonth(places.hiddenDir, 2026, 11);
  journal::MonthTakings dec = journal::readMonth(places.hiddenDir, 2026, 12);
  // Only 1001: card 1002 is named by a payment, which makes it known but not new.
  EXPECT_EQ(nov.days[14].counts.newClients, 1);
  EXPECT_EQ(dec.days[0].counts.newClients, 1);
  EXPECT_EQ(dec.days[30].counts.newClients, 1) << "1001 and 1003 were edited, 1004 is new";
  // One on the 1st and one on the 31st. The month's count is the sum of its days after the edits
  // are taken out, and the last cell of the totals shows the same 2.
  EXPECT_EQ(dec.counts.newClients, 2);
  EXPECT_EQ(dec.counts.memberIssues, 2);
  EXPECT_EQ(journal::totalCells(dec), (std::vector<std::string>{"Итого", "1\u00a0150,50", "2", "1", "1", "1", "2"}));
}

}  // namespace
