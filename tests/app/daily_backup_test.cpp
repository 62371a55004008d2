// The daily backup as the sign-in runs it: once a day, and a failure that stops nothing.
#include <gtest/gtest.h>

#include "app/Procat.h"
#include "backup/zip_archive.h"
#include "shop/shared_state.h"
#include "tests/app/program_fixture.h"

namespace {

namespace fs = std::filesystem;
using test::ProgramFixture;
using testing_support::readBytes;
using testing_support::writeBytes;

// The archive's bytes are read once after the first sign-in and serve both as the source of the
// unpacked snapshot and as the reference for the second sign-in.
TEST(DailyBackup, TheFirstSignInOfTheDayWritesTheDaysArchiveAndLaterOnesLeaveIt) {
  ProgramFixture f;
  f.startAsAdministrator();
  const fs::path archive = f.exeDir() / "Backup/videoprokat-2026-12-21.zip";
  ASSERT_TRUE(fs::exists(archive)) << f.dialogs.lastText();
  const std::string bytes = readBytes(archive);
  backup::Snapshot s = backup::readArchive(bytes, "today");
  // Fatal on a missing entry, because the next check dereferences the result.
  ASSERT_NE(s.find("Base/Rabotniki.DBF"), nullptr);
  EXPECT_EQ(s.find("Base/Rabotniki.DBF")->bytes, readBytes(f.base() / "Rabotniki.DBF"));
  // Taken after the sign-in was journalled, before the recount date moved on.
  EXPECT_EQ(s.find("21.12.26.vip")->bytes, f.dayFile());
  EXPECT_EQ(s.find("posldate.vip")->bytes, "21.12.26");

  // This sign-in adds its own entry to the day file, so an archive made again would differ from
  // the bytes read before.
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_EQ(readBytes(archive), bytes);
  // Counts every entry in the folder, so a second archive under another name or a leftover file
  // would fail here too.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.exeDir() / "Backup"), fs::directory_iterator()), 1);
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
}

TEST(DailyBackup, AFailureIsToldOnceAndTheDayGoesOn) {
  ProgramFixture f;
  // With a plain file holding the name, the folder cannot be made and the archive has nowhere to
  // go.
  writeBytes(f.exeDir() / "Backup", "a file where the folder should be");
  writeBytes(f.exeDir() / "posldate.vip", "20.12.26");  // yesterday: a recount is due
  f.startAsAdministrator();
  std::vector<std::string> texts = f.dialogs.texts();
  ASSERT_GE(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Не удалось сохранить резервную копию базы"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("Работа продолжается"), std::string::npos) << texts[0];
  // The overdue recount shows a message as well, so only texts that mention the backup are
  // counted.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.find("резервную копию") != std::string::npos; }),
            1);
  EXPECT_TRUE(shop::shared().AdminMode);
  EXPECT_TRUE(f.form1().isVisible());
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "21.12.26") << "the recount-date check did not run";
}

}  // namespace
