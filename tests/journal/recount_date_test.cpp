// posldate.vip at sign-in: which copy counts, the days since the recount, the date written
// to both copies (at once when nothing is due, by the recount once its walk is done), the
// recount's note of a walk cut short, and the damaged and unwritable cases.
#include "journal/recount_date.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/files.h"
#include "tests/journal/journal_places.h"

namespace {

namespace fs = std::filesystem;
using journal::JournalError;
using journal::RecountDate;
using testing_support::readBytes;
using testing_support::writeBytes;

constexpr const char* kFile = "posldate.vip";
// Today is passed in, so the day counts below do not depend on the machine's clock.
const store::Date kToday{2026, 12, 21};

class RecountDateFile : public ::testing::Test, public testing_support::JournalPlaces {
 protected:
  // Writes the copies that are given; nullptr leaves a copy absent.
  void put(const char* programText, const char* hiddenText) {
    // nullptr and "" are different cases: the first leaves no file, the second makes an empty one,
    // which counts as damaged.
    if (programText) writeBytes(program(kFile), programText);
    if (hiddenText) writeBytes(hidden(kFile), hiddenText);
  }
};

// days is signed: a date after today gives a negative count.
struct DateCase {
  const char* name;
  const char* programCopy;  // nullptr: absent
  const char* hiddenCopy;
  RecountDate outcome;
  int days;
  friend void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }
};

// The leap day case traced: 28.02.24 to 28.02.26 is 366 + 365 = 731 days, as 29.02.24 lies
// between, and 296 more reach 21.12.26, 1027 in all. A date four days ahead gives -4 and nothing
// due, but today is still written, or the recount would wait until that date had passed.
const DateCase kDateCases[] = {
    {"OnlyProgramCopyYesterday", "20.12.26", nullptr, RecountDate::RecountDue, 1},
    {"OnlyHiddenCopyTwoDaysBack", nullptr, "19.12.26", RecountDate::RecountDue, 2},
    {"HiddenCopyWins", "18.12.26", "20.12.26", RecountDate::RecountDue, 1},
    {"HiddenCopyWinsOverADamagedProgramCopy", "вчера", "18.12.26", RecountDate::RecountDue, 3},
    {"SameDay", "21.12.26", "21.12.26", RecountDate::NothingDue, 0},
    {"LaterThanTodayIsSetBack", "25.12.26", nullptr, RecountDate::NothingDue, -4},
    {"AcrossTheYearAndALeapDay", nullptr, "28.02.24", RecountDate::RecountDue, 1027},
    {"FourDigitYear", nullptr, "20.12.2026", RecountDate::RecountDue, 1},
    // As `echo` or an editor leaves the file.
    {"FinalLineBreak", nullptr, "20.12.26\n", RecountDate::RecountDue, 1},
    {"FinalCrLfAndBlanks", "19.12.26", " 20.12.26  \r\n", RecountDate::RecountDue, 1},
    {"SameDayWithALineBreak", "21.12.26\n", nullptr, RecountDate::NothingDue, 0},
};

class RecountDateCase : public RecountDateFile, public ::testing::WithParamInterface<DateCase> {};

// A due recount's date is written by the recount once its walk is done, not by the check.
TEST_P(RecountDateCase, CountsTheDaysAndTodayReachesBothCopies) {
  const DateCase& c = GetParam();
  put(c.programCopy, c.hiddenCopy);
  journal::RecountCheck check = journal::checkRecountDate(places, kToday);
  EXPECT_EQ(check.outcome, c.outcome);
  EXPECT_EQ(check.daysSinceRecount, c.days);
  // No note lies in the hidden folder, so the check has no earlier walk to hand on.
  EXPECT_FALSE(check.unfinished);
  // When a recount is due, the check must leave both copies as they were: were the date written
  // first, a crash during the walk would look like a finished recount. The test then writes the
  // date in the recount's place.
  if (c.outcome == RecountDate::RecountDue) {
    EXPECT_EQ(fs::exists(program(kFile)) ? readBytes(program(kFile)) : "", c.programCopy ? c.programCopy : "");
    EXPECT_EQ(fs::exists(hidden(kFile)) ? readBytes(hidden(kFile)) : "", c.hiddenCopy ? c.hiddenCopy : "");
    journal::writeRecountDate(places, kToday);
  }
  // Whatever form was read, a four-digit year, blanks or a final line break, the file is written
  // back as eight characters with no break.
  EXPECT_EQ(readBytes(program(kFile)), "21.12.26");
  EXPECT_EQ(readBytes(hidden(kFile)), "21.12.26");
  if (keepsAttributes()) {
    // The date gets here by two ways, written by the check itself or by writeRecountDate, and both
    // must leave the same attributes.
    EXPECT_EQ(platform::dosAttributes(program(kFile)), 0x26u);
    EXPECT_EQ(platform::dosAttributes(hidden(kFile)), 0x26u);
  }
  // A second sign-in the same day finds nothing due.
  check = journal::checkRecountDate(places, kToday);
  EXPECT_EQ(check.outcome, RecountDate::NothingDue);
  // This holds only because today's date was written above; an old date left in the hidden copy
  // would be counted again.
  EXPECT_EQ(check.daysSinceRecount, 0);
}

INSTANTIATE_TEST_SUITE_P(RecountDateFile, RecountDateCase, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecountDateFile, MissingInBothPlacesIsDamagedAndCreatesNothing) {
  // A missing date is an outcome to be returned, while an unreadable one is thrown as an error. No
  // file may be made here, or the next check would find a date that no recount stands behind.
  EXPECT_EQ(journal::checkRecountDate(places, kToday).outcome, RecountDate::Damaged);
  EXPECT_FALSE(fs::exists(program(kFile)));
  EXPECT_FALSE(fs::exists(hidden(kFile)));
}

struct InvalidCase {
  const char* name;
  const char* text;
  friend void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }
};

class InvalidRecountDate : public RecountDateFile, public ::testing::WithParamInterface<InvalidCase> {};

TEST_P(InvalidRecountDate, IsRefusedNamingTheFileAndBothCopiesAreLeft) {
  // The program copy is valid and a day old, so falling back to it would report a recount due
  // instead of throwing.
  put("20.12.26", GetParam().text);
  try {
    journal::checkRecountDate(places, kToday);
    FAIL() << "no error";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.file, hidden(kFile));
    EXPECT_NE(std::string(e.what()).find("«" + hidden(kFile).string() + "»"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readBytes(program(kFile)), "20.12.26");
  EXPECT_EQ(readBytes(hidden(kFile)), GetParam().text);
}

// The form alone is not enough: 31.02.26 has the right digits but is no day of the calendar. A
// year has two digits or four, so 026 is refused.
INSTANTIATE_TEST_SUITE_P(RecountDateFile, InvalidRecountDate,
                         ::testing::Values(InvalidCase{"NoSuchDay", "31.02.26"}, InvalidCase{"Empty", ""},
                                           InvalidCase{"Words", "вчера"},
                                           InvalidCase{"ThreeDigitYear", "20.12.026"},
                                           InvalidCase{"DayOnly", "20"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecountDateFile, UnwritableCopyFailsNamingItAfterTheOtherIsWritten) {
  put("20.12.26", nullptr);
  fs::remove_all(places.hiddenDir);
  try {
    journal::writeRecountDate(places, kToday);
    FAIL() << "no error";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.file, hidden(kFile));
    EXPECT_NE(std::string(e.what()).find("«" + hidden(kFile).string() + "»"), std::string::npos) << e.what();
  }
  // The old text was 20.12.26, so this copy was written although the call ended in an error.
  EXPECT_EQ(readBytes(program(kFile)), "21.12.26");
}

// A recount cut short left its note: the next check hands it on with its own day and days,
// whatever posldate.vip says, and writes nothing.
TEST_F(RecountDateFile, ANoteOfARecountCutShortIsDueWithItsOwnDayAndDays) {
  put("15.12.26", "15.12.26");
  journal::RecountMark mark;
  mark.day = store::Date{2026, 12, 19};
  mark.days = 4;
  mark.next = 120;
  mark.charged = 7;
  mark.batch = {{121, 4, store::Amount::fromUnits(-1505000), std::nullopt, {}, {}},
                {125, 9, store::Amount::fromRoubles(20), std::nullopt, {}, {}}};
  journal::saveRecountMark(places, mark);
  journal::RecountCheck check = journal::checkRecountDate(places, kToday);
  EXPECT_EQ(check.outcome, RecountDate::RecountDue);
  EXPECT_EQ(check.daysSinceRecount, 4);
  ASSERT_TRUE(check.unfinished);
  EXPECT_EQ(*check.unfinished, mark);
  EXPECT_EQ(readBytes(hidden(kFile)), "15.12.26");
  EXPECT_EQ(readBytes(hidden(journal::kRecountMarkFile)), "19.12.26\r\n4\r\n121 7 0\r\n122 5 -150,5\r\n126 10 20\r\n");
  journal::removeRecountMark(places);
  EXPECT_EQ(journal::checkRecountDate(places, kToday).daysSinceRecount, 6);
}

// Each debit of a batch keeps the balance it replaces and whose records it names; a card or
// a code with blanks, Cyrillic letters or a percent sign comes back as it went.
TEST_F(RecountDateFile, ANotedDebitKeepsWhatItReplacesAndWhoseRecordsItNames) {
  journal::RecountMark mark;
  mark.day = store::Date{2026, 12, 19};
  mark.days = 2;
  mark.next = 8;
  mark.batch = {{3, 1, store::Amount::fromRoubles(-15), store::Amount::fromRoubles(-5), "12 А%", "00031"},
                {5, 2, store::Amount::fromRoubles(20), store::Amount::fromRoubles(30), "7", ""}};
  journal::saveRecountMark(places, mark);
  EXPECT_EQ(readBytes(hidden(journal::kRecountMarkFile)),
            "19.12.26\r\n2\r\n9 0 0\r\n4 2 -15 -5 12%20%D0%90%25 00031\r\n6 3 20 30 7 %\r\n");
  journal::RecountCheck check = journal::checkRecountDate(places, kToday);
  ASSERT_TRUE(check.unfinished);
  EXPECT_EQ(*check.unfinished, mark);
}

TEST_F(RecountDateFile, ADamagedNoteStopsTheRecountNamingIt) {
  put("20.12.26", "20.12.26");
  for (const char* text : {"", "19.12.26\r\n4\r\n", "19.12.26\r\n0\r\n1 0 0\r\n", "19.12.26\r\n4\r\n0 0 0\r\n",
                           "19.12.26\r\n4\r\n1 0 0\r\n5 6\r\n", "19.12.26\r\n4\r\n1 0 0\r\n5 6 сто\r\n",
                           "19.12.26\r\n4\r\n1 0 0\r\n5 6 -1 -1 7\r\n", "19.12.26\r\n4\r\n1 0 0\r\n5 6 -1 -1 7 %4\r\n",
                           "19.12.26\r\n4\r\n1 0 0\r\n5 6 -1 сто 7 8\r\n"}) {
    SCOPED_TRACE(text);
    writeBytes(hidden(journal::kRecountMarkFile), text);
    try {
      journal::checkRecountDate(places, kToday);
      FAIL() << "no error";
    } catch (const JournalError& e) {
      EXPECT_EQ(e.file, hidden(journal::kRecountMarkFile));
    }
    EXPECT_EQ(readBytes(hidden(kFile)), "20.12.26");
  }
}

}  // namespace
