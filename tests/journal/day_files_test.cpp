// The day files on disk: their bytes in both places, the attributes, which copy is loaded,
// damaged files refused untouched, and saves that fail naming the file.
#include "journal/day_files.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include "platform/files.h"
#include "tests/faults/child_process.h"
#include "tests/journal/journal_places.h"

namespace {

namespace fs = std::filesystem;
using journal::Journal;
using journal::JournalError;
using store::Amount;
using testing_support::readBytes;
using testing_support::writeBytes;

// One name serves both folders: program(kDay) and hidden(kDay) are the two copies of the same day.
constexpr const char* kDay = "21.12.26.vip";
// "вошел Иванов" in Windows-1251.
const std::string kSignIn1251 = "\xE2\xEE\xF8\xE5\xEB \xC8\xE2\xE0\xED\xEE\xE2";

// Googletest builds a new fixture object for each test, and the places base creates its folders in
// its constructor, so no day file carries over from one test to the next.
class DayFiles : public ::testing::Test, public testing_support::JournalPlaces {
 protected:
  void expectBothCopies(const std::string& bytes) {
    EXPECT_EQ(readBytes(program(kDay)), bytes);
    EXPECT_EQ(readBytes(hidden(kDay)), bytes);
    if (keepsAttributes()) {
      // 0x26 is the DOS bits archive 0x20, system 0x04 and hidden 0x02 together. Read-only, 0x01,
      // must be clear, also where the replaced copy carried it.
      EXPECT_EQ(platform::dosAttributes(program(kDay)), 0x26u);
      EXPECT_EQ(platform::dosAttributes(hidden(kDay)), 0x26u);
    }
  }
};

TEST_F(DayFiles, FirstSaveOfTheDayWritesBothCopiesInWindows1251) {
  // A copy left read-only by hand is replaced whatever attributes it carries.
  writeBytes(program(kDay), "old");
  platform::setDosAttributes(program(kDay), platform::kReadOnly);
  Journal j;
  j.addEntry("\r\nвошел Иванов\t21.12.26\t\t10:30:00\r\n");
  journal::saveDayFile(places, kDay, j, Amount());
  // Traced: a new journal is "\r\n"; the entry follows with its own break at either end, and one
  // more is added because the text ended in a break. The save then puts 0 on the empty first line.
  expectBothCopies("0\r\n\r\n" + kSignIn1251 + "\t21.12.26\t\t10:30:00\r\n\r\n");

  // Takings of 45 more after an issue: line 1 grows, the entries follow unchanged.
  j.addEntry("\r\nвыдача\t12");
  journal::saveDayFile(places, kDay, j, Amount::fromRoubles(45));
  // Three breaks stand in a row: the sign-in's own, the one added after it, and the one that opens
  // the new entry.
  expectBothCopies("45\r\n\r\n" + kSignIn1251 + "\t21.12.26\t\t10:30:00\r\n\r\n\r\n\xE2\xFB\xE4\xE0\xF7\xE0\t12\r\n");
  // One entry in each folder shows that two saves left nothing beside the day file. The attribute
  // probe does not count: it is made in the parent folder and removed.
  for (const fs::path* dir : {&places.programDir, &places.hiddenDir})
    EXPECT_EQ(std::distance(fs::directory_iterator(*dir), fs::directory_iterator()), 1) << *dir;
}

TEST_F(DayFiles, HiddenCopyIsLoadedAndTheNextSaveOverwritesBothWithIt) {
  // The copies differ in both takings and text, so the asserts below tell which one was read.
  writeBytes(program(kDay), "10\r\n\r\nprogram copy");
  writeBytes(hidden(kDay), "22,5\r\n\r\n\xE2\xEE\xF8\xE5\xEB");
  std::optional<journal::LoadedDay> day = journal::loadDayFile(places, kDay);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->file, hidden(kDay));
  // The loaded text keeps the takings line and is UTF-8, ready to go back through setText.
  EXPECT_EQ(day->text, "22,5\r\n\r\nвошел");
  // An amount holds 10000 units to the rouble, so 22,5 is 225000.
  EXPECT_EQ(day->takings, Amount::fromUnits(225000));

  Journal j;
  j.setText(day->text);
  j.addEntry("\r\nПроплата \t12\t100");
  journal::saveDayFile(places, kDay, j, day->takings + Amount::fromRoubles(100));
  // 22,5 and 100 make 122,5. The loaded text had no final break, so one was put before the entry
  // and none after it; the file again ends without a break.
  expectBothCopies("122,5\r\n\r\n\xE2\xEE\xF8\xE5\xEB\r\n\r\n\xCF\xF0\xEE\xEF\xEB\xE0\xF2\xE0 \t12\t100");
}

TEST_F(DayFiles, ProgramCopyIsLoadedWhenTheHiddenOneIsMissingAndNothingWithoutEither) {
  // Absence is an empty result, not an error. This has to be asked before the program copy is
  // written below.
  EXPECT_FALSE(journal::loadDayFile(places, kDay));
  writeBytes(program(kDay), "0\r\n\r\nx");
  std::optional<journal::LoadedDay> day = journal::loadDayFile(places, kDay);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->file, program(kDay));
  EXPECT_EQ(day->takings, Amount());
  EXPECT_EQ(day->text, "0\r\n\r\nx");
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedDayFile : public DayFiles, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDayFile, IsRefusedNamingItAndLeftByteForByte) {
  // The damaged hidden copy counts; the sound program copy is not used in its place.
  writeBytes(program(kDay), "10\r\nx");
  writeBytes(hidden(kDay), GetParam().bytes);
  try {
    // A try block instead of EXPECT_THROW, because the file and the message of the error are
    // examined too.
    journal::loadDayFile(places, kDay);
    FAIL() << "no error";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.file, hidden(kDay));
    EXPECT_NE(std::string(e.what()).find("«" + hidden(kDay).string() + "»"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readBytes(hidden(kDay)), GetParam().bytes);
  EXPECT_EQ(readBytes(program(kDay)), "10\r\nx");
}

INSTANTIATE_TEST_SUITE_P(
    DayFiles, DamagedDayFile,
    ::testing::Values(DamagedCase{"Words", "\xE2\xEE\xF8\xE5\xEB\r\n0"},
                      DamagedCase{"EmptyLine1", "\r\n\r\nx"}, DamagedCase{"EmptyFile", ""},
                      DamagedCase{"DecimalPoint", "22.5\r\nx"}, DamagedCase{"TwoNumbers", "1 2\r\n"},
                      // 0x98 is no letter of Windows-1251: the day could never be saved again.
                      DamagedCase{"UndefinedByte", "5\r\nx\x98y"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DayFiles, SaveIntoAMissingFolderFailsNamingTheFileAndStillWritesTheOtherCopy) {
  // The save must not recreate the folder. Here the hidden copy fails and the program copy is
  // written; the read-only test below has it the other way round, so neither failure may keep the
  // other copy from being tried.
  fs::remove_all(places.hiddenDir);
  Journal j;
  j.addEntry("x");
  try {
    journal::saveDayFile(places, kDay, j, Amount::fromRoubles(5));
    FAIL() << "no error";
  } catch (const JournalError& e) {
    EXPECT_EQ(e.file, hidden(kDay));
    EXPECT_NE(std::string(e.what()).find("«" + hidden(kDay).string() + "»"), std::string::npos) << e.what();
  }
  EXPECT_EQ(readBytes(program(kDay)), "5\r\nx\r\n");
}

TEST_F(DayFiles, SaveIntoAReadOnlyFolderFailsNamingTheFile) {
  writeBytes(program(kDay), "old");
  // Without write permission on the folder no file in it can be created or replaced; search
  // permission stays, so its path can still be reached.
  fs::permissions(places.programDir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root writes into read-only folders, so the attempt is made as the user nobody.
  for (fs::path p = places.hiddenDir; p != dir.path().parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::all, fs::perm_options::add);
  faults::ChildResult child = faults::runAsNobody(places.programDir, X_OK, [&](std::string& message) {
    Journal j;
    j.addEntry("x");
    try {
      journal::saveDayFile(places, kDay, j, Amount());
    } catch (const JournalError& e) {
      message = e.what();
      // The exit code tells the outcomes apart: 0 the right file was named, 1 another file, 2 no
      // error at all.
      return e.file == program(kDay) ? 0 : 1;
    }
    message = "the write was not refused";
    return 2;
  });
  // Restored before the first ASSERT, which would return early and leave a folder whose files an
  // ordinary user cannot delete.
  fs::permissions(places.programDir, fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_NE(child.message.find("«" + program(kDay).string() + "»"), std::string::npos) << child.message;
  EXPECT_TRUE(faults::hasCyrillic(child.message)) << child.message;
  EXPECT_EQ(readBytes(program(kDay)), "old");
  EXPECT_EQ(readBytes(hidden(kDay)), "0\r\nx\r\n");
}

TEST_F(DayFiles, JournalWindows1251CannotHoldIsNotWritten) {
  Journal j;
  // setText takes the character that addEntry would refuse, so the save is the first to meet it.
  // With neither copy on disk afterwards, the conversion must come before both writes.
  j.setText("0\r\n☺");
  EXPECT_THROW(journal::saveDayFile(places, kDay, j, Amount()), JournalError);
  EXPECT_FALSE(fs::exists(program(kDay)));
  EXPECT_FALSE(fs::exists(hidden(kDay)));
}

}  // namespace
