// The day's start and each shift's start without a window: what they read and write, what
// they tell the cashier, and when they end the program.
#include "shop/day_start.h"

#include <gtest/gtest.h>

#include <vector>

#include "backup/daily_backup.h"
#include "platform/code_page.h"
#include "shop/shared_state.h"
#include "store/password_hash.h"
#include "tests/store/shop_fixture.h"
#include "tools/employees.h"
#include "tools/shop_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// Administrator rights hang on this exact spelling: the same name in small letters signs in with
// the same password but gets no AdminMode.
const char* const kAdmin = "Администратор";
const std::string kAdminPassword = "Adm1nPass";
const std::string kCashier = "Смирнова Ольга";
// Nine letters but fourteen bytes in UTF-8. It must be accepted, so the limit of ten has to count
// letters, not bytes.
const std::string kCashierPassword = "ольга2026";
const std::string kDenied = "Доступ не разрешен!!!";

// The conversion result is dereferenced unchecked, so pass only text that Windows-1251 can hold.
std::string cp1251(const std::string& utf8) { return *platform::utf8ToCp1251(utf8); }

// Keeps what the day's start tells; the work under a progress window runs at once.
struct RecordingTeller : shop::Teller {
  void information(const std::string& text) override { told.push_back(text); }
  // The prefix lets a test tell an error from plain information, since both go into the same list
  // in the order they were told.
  void error(const std::string& text) override { told.push_back("error: " + text); }
  void withProgress(const std::string& caption, const std::function<void(const Progress&)>& work) override {
    captions.push_back(caption);
    // The work has finished when this returns, so a test can look at its files straight away. The
    // progress callback ignores its numbers.
    work([](int, int) {});
  }
  std::vector<std::string> told;
  std::vector<std::string> captions;
};

// ShopFixture is a base class so that its folder and clock exist before the `day` member is built
// from them.
class DayStart : public ::testing::Test, protected testing_support::ShopFixture {
 protected:
  DayStart() {
    // The shared state outlives a test within the process, so a user or takings left by the test
    // before must be cleared first.
    shop::shared() = shop::SharedState{};
    setup::addEmployee(base(), kAdmin, kAdminPassword, clock);
    setup::addEmployee(base(), kCashier, kCashierPassword, clock);
    // Dated with the clock's day, so no recount falls due unless a test asks for a later date.
    setup::writeRecountDate(dir / "posldate.vip", clock);
  }
  fs::path driveC() const { return dir / "C"; }
  fs::path hidden(const std::string& name) const { return day.places().hiddenDir / name; }
  bool open() { return shop::openTheDay(day, clock, driveC(), teller); }
  // The check as the sign-in runs it; `typed` is the dialog's buffer handed over.
  shop::Next check(const std::string& user, std::string typed) {
    // checkSignIn gets this function's own copy and must empty it on every path, granted or
    // denied. The caller's password stays usable for the next check.
    shop::Next next = shop::checkSignIn(day, teller, user, typed);
    EXPECT_TRUE(typed.empty()) << "the typed password was left in its buffer";
    return next;
  }

  shop::ShopDay day{dir.path(), dir / "C", clock};
  RecordingTeller teller;
};

TEST_F(DayStart, TodaysDayFileGivesTheJournalAndTheTakings) {
  fs::create_directories(day.places().hiddenDir);
  // The two copies disagree on purpose, 45 against 10, so the takings show which was read. Files
  // hold Windows-1251 while the journal gives UTF-8, hence the conversion here and not in the
  // expectation below.
  writeBytes(hidden("21.12.26.vip"), cp1251("45\r\nвошел Кассир"));
  writeBytes(dir / "21.12.26.vip", "10\r\n");  // the hidden copy is the one read
  ASSERT_TRUE(open());
  const shop::SharedState& s = shop::shared();
  EXPECT_EQ(s.TodayStr, "21.12.26");
  EXPECT_EQ(s.DayFileName, "21.12.26.vip");
  EXPECT_EQ(s.DayCash, store::Amount::fromRoubles(45));
  EXPECT_EQ(s.ExeDir, dir.path().string() + "/");
  EXPECT_EQ(day.Memo1().text(), "45\r\nвошел Кассир");
  EXPECT_TRUE(fs::is_directory(driveC() / "WINDOWS/History/procHis/video/otchet/dnevnoy/1/2/3/4/5/6/7"));
  EXPECT_TRUE(day.Table1().isOpen() && day.Table2().isOpen() && day.Table3().isOpen());
  EXPECT_TRUE(teller.told.empty());
}

TEST_F(DayStart, ADamagedDayFileStopsTheDayAndIsLeftAsItIs) {
  // The first line should be the takings, and this is no number. There is no hidden copy here, so
  // the one in the shop's folder is read.
  writeBytes(dir / "21.12.26.vip", "сорок\r\n");
  ASSERT_FALSE(open());
  ASSERT_EQ(teller.told.size(), 1u);
  EXPECT_NE(teller.told[0].find("error: "), std::string::npos);
  EXPECT_NE(teller.told[0].find("21.12.26.vip"), std::string::npos) << teller.told[0];
  EXPECT_EQ(readBytes(dir / "21.12.26.vip"), "сорок\r\n");
  EXPECT_EQ(day.Memo1().text().find("сорок"), std::string::npos) << "the damaged file went into the journal";
}

TEST_F(DayStart, TheSignInGrantsOnlyTheRightPasswordAndAlwaysWipesIt) {
  ASSERT_TRUE(open());
  struct Case {
    std::string user, typed;
    shop::Next next;
    bool admin;
  };
  // The fourth row types another employee's valid password: it must fit the chosen name, not just
  // anyone in the table.
  const Case cases[] = {
      {kAdmin, kAdminPassword, shop::Next::GoOn, true},
      {"администратор", kAdminPassword, shop::Next::GoOn, false},  // the name found whatever its case
      {kCashier, kCashierPassword, shop::Next::GoOn, false},
      {kCashier, kAdminPassword, shop::Next::End, false},
      {kCashier, "", shop::Next::End, false},
      {"Петров", kCashierPassword, shop::Next::End, false},  // no such employee
      {"", kAdminPassword, shop::Next::End, false},          // no name chosen
  };
  for (const Case& c : cases) {
    // Without a fresh state, the user of an earlier granted row would still stand there when a
    // denied row is checked.
    shop::shared() = shop::SharedState{};
    teller.told.clear();
    EXPECT_EQ(check(c.user, c.typed), c.next) << c.user << " / " << c.typed;
    if (c.next == shop::Next::GoOn) {
      EXPECT_TRUE(teller.told.empty()) << c.user;
      EXPECT_EQ(shop::shared().CurrentUser, c.user);
      EXPECT_EQ(shop::shared().AdminMode, c.admin) << c.user;
    } else {
      // A wrong password, an unknown name and an empty name all give the same words, so the
      // cashier is not told which part failed.
      EXPECT_EQ(teller.told, std::vector<std::string>{kDenied}) << c.user;
      EXPECT_EQ(shop::shared().CurrentUser, "");
      EXPECT_FALSE(shop::shared().AdminMode);
    }
  }
}

TEST_F(DayStart, APasswordOverTenLettersIsRefusedEvenWhenItsHashMatches) {
  // Six letters and five digits, one over the limit. The true hash is stored below, so only the
  // length can be the reason for refusing.
  const std::string eleven = "пароль12345";
  {
    // The block ends this second store before the day opens its own tables on the same files.
    store::RecordStore other(base(), clock);
    other.employees().open();
    other.employees().append();
    other.employees().setText("FAM", "Петров");
    other.employees().setText("PAROL", store::hashPassword(eleven));
    other.employees().post();
  }
  ASSERT_TRUE(open());
  EXPECT_EQ(check("Петров", eleven), shop::Next::End);
  EXPECT_EQ(teller.told, std::vector<std::string>{kDenied});
}

TEST_F(DayStart, AnOldScrambledPasswordIsNeverComparedAndNamesTheCommand) {
  {
    store::RecordStore other(base(), clock);
    other.employees().open();
    other.employees().append();
    other.employees().setText("FAM", "Петров");
    // The stored text is later typed exactly as it stands: a plain comparison of the two would let
    // the employee in.
    other.employees().setText("PAROL", "^{r.q");
    other.employees().post();
  }
  ASSERT_TRUE(open());
  EXPECT_EQ(check("Петров", "^{r.q"), shop::Next::End);
  ASSERT_EQ(teller.told.size(), 1u);
  EXPECT_NE(teller.told[0].find("Петров"), std::string::npos) << teller.told[0];
  EXPECT_EQ(shop::shared().CurrentUser, "");
}

TEST_F(DayStart, TheShiftIsJournalledSavedAndBackedUpOncePerDay) {
  ASSERT_TRUE(open());
  ASSERT_EQ(check(kCashier, kCashierPassword), shop::Next::GoOn);
  // Moved on after the opening, so the entry must carry the time of the shift's start. The hour is
  // written without a leading zero, the minutes and seconds with one.
  clock.set({2026, 12, 21, 9, 5, 7});
  ASSERT_EQ(shop::beginTheShift(day, clock, teller), shop::Next::GoOn);
  const std::string line = "\r\nвошел " + kCashier + "\t21.12.26\t\t9:05:07\r\n";
  EXPECT_NE(day.Memo1().text().find(line), std::string::npos) << day.Memo1().text();
  EXPECT_EQ(readBytes(dir / "21.12.26.vip"), cp1251(day.Memo1().text()));
  EXPECT_EQ(readBytes(hidden("21.12.26.vip")), readBytes(dir / "21.12.26.vip"));
  EXPECT_TRUE(backup::hasDailyArchive(backup::backupFolderOf(dir.path()), {2026, 12, 21}));
  EXPECT_EQ(teller.captions, std::vector<std::string>{"Резервная копия базы..."});
  EXPECT_TRUE(teller.told.empty());

  ASSERT_EQ(shop::beginTheShift(day, clock, teller), shop::Next::GoOn);  // a second sign-in
  EXPECT_EQ(teller.captions.size(), 1u) << "the day's archive was written twice";
}

TEST_F(DayStart, ABackupThatCannotBeWrittenIsToldAndTheDayGoesOn) {
  ASSERT_TRUE(open());
  // A plain file holds the folder's name, so the folder cannot be made, whatever rights the test
  // runs with.
  writeBytes(backup::backupFolderOf(dir.path()), "a file where the folder should be");
  shop::backUpTheDay(day.places(), {2026, 12, 21}, teller);
  ASSERT_EQ(teller.told.size(), 1u);
  // rfind with position 0 matches only at the start of the text, so this checks how the message
  // begins and leaves the folder's path open.
  EXPECT_EQ(teller.told[0].rfind("error: Не удалось сохранить резервную копию базы за сегодня в папку «", 0), 0u)
      << teller.told[0];
  EXPECT_NE(teller.told[0].find("Работа продолжается; сообщите администратору."), std::string::npos);
}

TEST_F(DayStart, TheRecountDateDecidesWhetherTheDayGoesOn) {
  ASSERT_TRUE(open());
  EXPECT_EQ(shop::recountTheDay(day, {2026, 12, 21}, teller), shop::Next::GoOn);  // recounted today
  EXPECT_TRUE(teller.told.empty());

  // One day past the stored date: the recount is announced, runs, and stores the new date, so the
  // 22nd would not be recounted again.
  EXPECT_EQ(shop::recountTheDay(day, {2026, 12, 22}, teller), shop::Next::GoOn);
  EXPECT_EQ(teller.told, std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_EQ(teller.captions, std::vector<std::string>{"Пересчет базы..."});
  EXPECT_EQ(readBytes(dir / "posldate.vip"), "22.12.26");

  teller.told.clear();
  fs::remove(dir / "posldate.vip");
  // Both copies have to go, or the hidden one could still supply a date. With no date at all the
  // program ends as failed, unlike the plain End of a denied sign-in.
  fs::remove(hidden("posldate.vip"));
  EXPECT_EQ(shop::recountTheDay(day, {2026, 12, 23}, teller), shop::Next::EndFailed);
  EXPECT_EQ(teller.told, std::vector<std::string>{"Система повреждена, вызовите администратора!"});
}

}  // namespace
