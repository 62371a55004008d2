// The journal's two rules: how an entry is added and how the takings line is replaced.
#include "journal/journal.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using journal::Journal;
using journal::JournalError;
using store::Amount;

// PrintTo has googletest show the case's name in a failure instead of the bytes of the struct.
struct EntryCase {
  const char* name;
  const char* before;
  const char* entry;
  const char* after;
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }
};

// The rule: a text that is empty or ends in a line feed takes the entry and then "\r\n"; any other
// text takes "\r\n" and then the entry, with nothing after it. So "0\n" and "x" give "0\nx\r\n".
const EntryCase kEntryCases[] = {
    {"EmptyJournal", "", "a", "a\r\n"},
    {"FreshDayTakesTheSignIn", "\r\n", "\r\nвошел Иванов\t21.12.26\t\t10:30:00\r\n",
     "\r\n\r\nвошел Иванов\t21.12.26\t\t10:30:00\r\n\r\n"},
    {"AfterABreak", "0\r\nвыдача\t12\r\n", "\t\t1001", "0\r\nвыдача\t12\r\n\t\t1001\r\n"},
    // A day file ends as the last entry left it, often without a break.
    {"NoBreakAtTheEnd", "0\r\n\tсумма 45", "\r\nвозврат\t12\t1001",
     "0\r\n\tсумма 45\r\n\r\nвозврат\t12\t1001"},
    {"LoneLineFeedCountsAsABreak", "0\n", "x", "0\nx\r\n"},
};

class AddEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AddEntry, FollowsTheBreakRule) {
  Journal j;
  j.setText(GetParam().before);
  j.addEntry(GetParam().entry);
  EXPECT_EQ(j.text(), GetParam().after);
}

// The names become parts of test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Journal, AddEntry, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The single break gives setTakings a first line to fill and keeps the first entry off it.
TEST(Journal, NewDayIsAnEmptyTakingsLine) { EXPECT_EQ(Journal().text(), "\r\n"); }

TEST(Journal, EntryWindows1251CannotHoldIsRefusedAndTheJournalKept) {
  Journal j;
  j.addEntry("\r\nвошел Иванов");
  const std::string before = j.text();
  try {
    j.addEntry("\r\nПроплата \t12\t5 €");  // € is in Windows-1251; the next one is not
    j.addEntry("\r\nПроплата \t12\t☺");
    FAIL() << "no error";
  } catch (const JournalError& e) {
    EXPECT_NE(std::string(e.what()).find("«☺»"), std::string::npos) << e.what();
  }
  // The refused entry left no trace, not even a break, while the one accepted just before it
  // stays.
  EXPECT_EQ(j.text(), before + "\r\nПроплата \t12\t5 €\r\n");
}

// Units are ten-thousandths of a rouble: 1450000 is 145.
struct TakingsCase {
  const char* name;
  const char* before;
  int64_t units;
  const char* after;
  friend void PrintTo(const TakingsCase& c, std::ostream* os) { *os << c.name; }
};

const TakingsCase kTakingsCases[] = {
    {"FreshDay", "\r\n\r\nвошел Иванов\r\n", 0, "0\r\n\r\nвошел Иванов\r\n"},
    {"ReplacesOnlyLine1", "100\r\n\tсумма 45\r\n100", 1450000, "145\r\n\tсумма 45\r\n100"},
    {"CurrencyText", "0\r\nx", 225000, "22,5\r\nx"},
    {"NoBreakAtAll", "12", -15050000, "-1505"},
    {"EmptyText", "", 10000, "1"},
    {"BareLineFeedEndsLine1", "12\nвошел", 70000, "7\nвошел"},
};

class SetTakings : public ::testing::TestWithParam<TakingsCase> {};

TEST_P(SetTakings, ReplacesLine1WithCurrencyText) {
  Journal j;
  j.setText(GetParam().before);
  j.setTakings(Amount::fromUnits(GetParam().units));
  EXPECT_EQ(j.text(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Journal, SetTakings, ::testing::ValuesIn(kTakingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
