// The day around the sign-in: the day file loaded at start, the recount date checked after a
// sign-in, the overdue recount of a new day, the history of past days.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "catalog/UnitDate.h"
#include "journal/UnitHistory.h"
#include "journal/recount_mark.h"
#include "platform/places.h"
#include "shop/shared_state.h"
#include "store/dbf/dbf_file.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "ui/date_box.h"

namespace {

using test::ProgramFixture;
using testing_support::readBytes;
using testing_support::writeBytes;

// The sign-in entry: after a fresh journal's first line, and after a text with no final break.
const std::string kAdminEntry = "\r\nвошел Администратор\t21.12.26\t\t10:30:00\r\n";
const std::string kAdminIn = "\r\n" + kAdminEntry + "\r\n";
const std::string kAdminAfterText = "\r\n" + kAdminEntry;

TEST(StartOfDay, ASecondRunTheSameDayContinuesTheJournalAndTheTakings) {
  ProgramFixture f;
  writeBytes(f.exeDir() / "21.12.26.vip", test::cp1251("45\r\n\r\nвыдача\t12"));
  f.startAsAdministrator();
  EXPECT_EQ(shop::shared().DayCash, store::Amount::fromRoubles(45));
  std::string expected = test::cp1251("45\r\n\r\nвыдача\t12" + kAdminAfterText);
  EXPECT_EQ(f.dayFile(), expected);
  EXPECT_EQ(f.hiddenDayFile(), expected);
}

TEST(StartOfDay, TheHiddenCopyWinsAndTheNextSaveWritesItToBothPlaces) {
  ProgramFixture f;
  std::filesystem::create_directories(f.hiddenDir());
  writeBytes(f.exeDir() / "21.12.26.vip", "10\r\nprogram");
  writeBytes(f.hiddenDir() / "21.12.26.vip", "22,5\r\nhidden");
  f.startAsAdministrator();
  EXPECT_EQ(shop::shared().DayCash.text(), "22,5");
  std::string expected = test::cp1251("22,5\r\nhidden" + kAdminAfterText);
  EXPECT_EQ(f.dayFile(), expected);
  EXPECT_EQ(f.hiddenDayFile(), expected);
}

TEST(StartOfDay, ADayFileWhoseFirstLineIsNoAmountIsNamedAndNeverWrittenOver) {
  ProgramFixture f;
  std::string damaged = "сорок пять\r\n\r\nвыдача";
  writeBytes(f.exeDir() / "21.12.26.vip", damaged);
  EXPECT_FALSE(f.create());
  ASSERT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_NE(f.dialogs.lastText().find("21.12.26.vip"), std::string::npos) << f.dialogs.lastText();
  f.form1().close();  // the program ends: the closing must not save over it
  EXPECT_EQ(readBytes(f.exeDir() / "21.12.26.vip"), damaged);
  EXPECT_FALSE(std::filesystem::exists(f.hiddenDir() / "21.12.26.vip"));
}

TEST(StartOfDay, TheHiddenFolderChainIsMadeLevelByLevel) {
  ProgramFixture f;
  ASSERT_TRUE(f.create());
  EXPECT_TRUE(std::filesystem::is_directory(f.hiddenDir()));
  EXPECT_EQ(shop::shared().DayFileName, "21.12.26.vip");
  EXPECT_EQ(shop::shared().TodayStr, "21.12.26");
}

TEST(RecountDate, MissingInBothPlacesTheSystemIsDamagedAndTheProgramEnds) {
  ProgramFixture f(true, false);
  f.startAsAdministrator();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Система повреждена, вызовите администратора!"});
  EXPECT_TRUE(f.mainWindowClosed());
  EXPECT_EQ(f.form1().exitStatus(), 1);  // ended because it cannot work
  EXPECT_FALSE(std::filesystem::exists(f.exeDir() / "posldate.vip"));
  EXPECT_FALSE(std::filesystem::exists(f.hiddenDir() / "posldate.vip"));
  EXPECT_EQ(f.dayFile(), test::cp1251("0" + kAdminIn));  // the journal was saved on the way out
}

TEST(RecountDate, TheSameDayRecountsNothing) {
  ProgramFixture f;
  f.startAsAdministrator();
  EXPECT_TRUE(f.dialogs.shown().empty());
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "21.12.26");
}

// A member holding a cassette priced 10, due 1 day after issue, issued on 17.12.26: late by
// 3 days on 21.12.26.
void memberWithLateCassette(ProgramFixture& f) {
  store::RecordStore s(f.base(), f.clock);
  f.addCassettes(s.cassettes(), {{.barcode = "A1", .name = "Фильм", .price = "10", .mesto = "77",
                                  .vydano = "17.12.26"}});
  store::Table& c = s.clients();
  c.open();
  c.append();
  c.setText("NOMER", "77");
  c.setText("FAMILIA", "Иванов");
  c.setText("BALANS", "0");
  c.post();
}

std::string balanceOf77(ProgramFixture& f) {
  store::Table c(store::clientTableDef(), f.base(), f.clock);
  c.open();
  EXPECT_TRUE(c.locate("NOMER", "77"));
  return c.text("BALANS");
}

// A new user on the shop's PC: nothing of the program under the home folder yet.
TEST(StartOfDay, AnEmptyHomeFolderGetsTheWholeHiddenChainAndTheDayRunsAsUsual) {
  ProgramFixture f;
  memberWithLateCassette(f);
  writeBytes(f.exeDir() / "posldate.vip", "20.12.26");
  const std::filesystem::path home = f.dir / "home";
  std::filesystem::create_directory(home);
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.c_str(), 1);
  f.useDriveC(platform::driveCRoot());
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  ASSERT_TRUE(f.driveC().string().starts_with(home.string()));
  ASSERT_FALSE(std::filesystem::exists(f.driveC()));

  f.startAsAdministrator();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  const std::string expected = test::cp1251("0" + kAdminIn);
  EXPECT_EQ(f.dayFile(), expected);
  EXPECT_EQ(f.hiddenDayFile(), expected);
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "21.12.26");
  EXPECT_EQ(balanceOf77(f), "-10");  // one day since the last recount
}

TEST(RecountDate, TheFirstSignInOfANewDayChargesTheDaysSinceTheLastRecount) {
  ProgramFixture f;
  memberWithLateCassette(f);
  writeBytes(f.exeDir() / "posldate.vip", "19.12.26");  // hidden copy missing
  f.startAsAdministrator();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_EQ(balanceOf77(f), "-20");  // two days since the recount, three late: 2 × 10
  EXPECT_EQ(readBytes(f.exeDir() / "posldate.vip"), "21.12.26");
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "21.12.26");
  // A change of user the same day charges nothing more.
  f.dialogs.clear();
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_TRUE(f.dialogs.shown().empty());
  EXPECT_EQ(balanceOf77(f), "-20");
}

// The program was killed in the middle of a recount's batch: its note in the hidden folder
// holds the member's balance after the debit, which may or may not have reached the table.
// The next start signs in without packing (the note names records by number, and a deleted
// client stands before the member), finishes the recount from the note and dates the day.
TEST(RecountDate, ARecountCutShortByACrashIsFinishedAtTheNextStartChargingOnce) {
  ProgramFixture f;
  {
    store::RecordStore s(f.base(), f.clock);
    store::Table& c = s.clients();
    c.open();
    c.append();
    c.setText("NOMER", "76");
    c.post();
    c.deleteRecord();
  }
  memberWithLateCassette(f);
  writeBytes(f.exeDir() / "posldate.vip", "19.12.26");
  std::filesystem::create_directories(f.hiddenDir());
  writeBytes(f.hiddenDir() / "posldate.vip", "19.12.26");
  journal::RecountMark cut;
  cut.day = store::Date{2026, 12, 21};
  cut.days = 2;
  cut.next = 1;
  cut.charged = 1;
  cut.batch = {{0, 1, store::Amount::fromRoubles(-20), std::nullopt, {}, {}}};
  journal::saveRecountMark(journal::Places{f.exeDir(), f.hiddenDir()}, cut);
  f.startAsAdministrator();
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_EQ(balanceOf77(f), "-20");
  EXPECT_EQ(readBytes(f.exeDir() / "posldate.vip"), "21.12.26");
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "21.12.26");
  EXPECT_FALSE(std::filesystem::exists(f.hiddenDir() / journal::kRecountMarkFile));
  // The next sign-in packs again: the deleted client goes.
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_EQ(balanceOf77(f), "-20");
  store::Table c(store::clientTableDef(), f.base(), f.clock);
  c.open();
  EXPECT_EQ(c.recordCount(), 1);
  EXPECT_EQ(store::DbfFile::open(f.base() / "client.DBF", store::DbfFile::Mode::Shared)->recordCount(), 1u);
}

// The shop left the program running overnight: the first change of user of the new day
// charges that day once and dates the recount by it, the next one charges nothing; the
// journal goes on in the day file of the day the program started.
TEST(RecountDate, AProgramRunningPastMidnightRecountsAtTheNextDaysFirstSignInOnce) {
  ProgramFixture f;
  memberWithLateCassette(f);
  f.startAsAdministrator();
  EXPECT_TRUE(f.dialogs.shown().empty());
  EXPECT_EQ(balanceOf77(f), "0");
  f.clock.set({2026, 12, 22, 9, 15, 0});
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Прошел кассовый день, необходимо провести пересчет базы!"});
  EXPECT_EQ(balanceOf77(f), "-10");  // one day since the recount
  EXPECT_EQ(readBytes(f.exeDir() / "posldate.vip"), "22.12.26");
  EXPECT_EQ(readBytes(f.hiddenDir() / "posldate.vip"), "22.12.26");
  f.dialogs.clear();
  f.clock.set({2026, 12, 22, 9, 20, 0});
  f.signIn("Администратор", test::kAdminPassword);
  EXPECT_TRUE(f.dialogs.shown().empty());
  EXPECT_EQ(balanceOf77(f), "-10");
  EXPECT_EQ(shop::shared().TodayStr, "21.12.26");
  const std::string journal = test::cp1251(
      "0" + kAdminIn + "\r\nвошел " + test::kCashier + "\t22.12.26\t\t9:15:00\r\n" +
      "\r\n\r\nвошел Администратор\t22.12.26\t\t9:20:00\r\n\r\n");
  EXPECT_EQ(readBytes(f.exeDir() / "21.12.26.vip"), journal);
  EXPECT_EQ(readBytes(f.hiddenDir() / "21.12.26.vip"), journal);
  EXPECT_FALSE(std::filesystem::exists(f.exeDir() / "22.12.26.vip"));
}

TEST(RecountDate, ADateLaterThanTodayIsSetBackWithoutARecount) {
  ProgramFixture f;
  memberWithLateCassette(f);
  writeBytes(f.exeDir() / "posldate.vip", "25.12.26");
  f.startAsAdministrator();
  EXPECT_TRUE(f.dialogs.shown().empty());
  EXPECT_EQ(balanceOf77(f), "0");
  EXPECT_EQ(readBytes(f.exeDir() / "posldate.vip"), "21.12.26");
}

TEST(RecountDate, ADayFileThatCannotBeWrittenStopsTheSignInBeforeTheRecount) {
  ProgramFixture f;
  memberWithLateCassette(f);
  writeBytes(f.exeDir() / "posldate.vip", "19.12.26");
  ASSERT_TRUE(f.create());
  f.form1().show();
  std::filesystem::create_directory(f.exeDir() / "21.12.26.vip");  // a folder where the file goes
  f.signIn("Администратор", test::kAdminPassword);
  ASSERT_GE(f.dialogs.shown().size(), 1u);
  EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
  EXPECT_NE(f.dialogs.shown()[0].utf8().find("21.12.26.vip"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(readBytes(f.exeDir() / "posldate.vip"), "19.12.26");
  EXPECT_EQ(balanceOf77(f), "0");
  EXPECT_TRUE(f.form1().Button1->isEnabled());  // signed in all the same
}

// Answers the date prompt with keys, then lets the viewer (if it comes) report its text.
struct HistoryRun {
  QString shownText;
  bool viewerShown = false;
};

HistoryRun viewHistory(ProgramFixture& f, const std::function<void(TDataDlg*)>& answer) {
  HistoryRun run;
  test::whenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<TDataDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    test::whenModal([&](QWidget* viewer) {
      run.viewerShown = true;
      run.shownText = f.windows().FormHistory->Memo1->toPlainText();
      viewer->close();
    }, 300);
    answer(dlg);
  });
  f.form1().Button1->click();
  while (test::modalPending()) QTest::qWait(10);
  return run;
}

TEST(History, ShowsAPastDayFromTheHiddenFolderAndLeavesTodaysJournalAlone) {
  ProgramFixture f;
  f.startAsAdministrator();
  writeBytes(f.hiddenDir() / "20.12.26.vip", test::cp1251("120\r\n\r\nвозврат\tзалог\tA1"));
  HistoryRun run = viewHistory(f, [](TDataDlg* dlg) {
    dlg->MaskEdit1->selectAll();
    QTest::keyClicks(dlg->MaskEdit1, "201226");
    QTest::keyClick(dlg->MaskEdit1, Qt::Key_Return);
  });
  EXPECT_TRUE(run.viewerShown);
  EXPECT_EQ(run.shownText, "120\n\nвозврат\tзалог\tA1");
  EXPECT_EQ(shop::shared().DateAnswer, "20.12.26");
  shop::shared().DayCash = store::Amount::fromRoubles(5);
  ASSERT_TRUE(f.form1().Save());
  EXPECT_EQ(f.dayFile(), test::cp1251("5" + kAdminIn));
}

// A day file with lone CRs for line ends, also one just before a CR LF, shows every line, the
// empty ones too, as CR LF would.
TEST(History, LoneCarriageReturnsAreLineBreaksToo) {
  ProgramFixture f;
  f.startAsAdministrator();
  writeBytes(f.hiddenDir() / "20.12.26.vip", test::cp1251("120\r\rвозврат\r\r\nA1\n\nB2"));
  HistoryRun run = viewHistory(f, [](TDataDlg* dlg) {
    dlg->MaskEdit1->selectAll();
    QTest::keyClicks(dlg->MaskEdit1, "201226");
    QTest::keyClick(dlg->MaskEdit1, Qt::Key_Return);
  });
  ASSERT_TRUE(run.viewerShown);
  EXPECT_EQ(run.shownText, "120\n\nвозврат\n\nA1\n\nB2");
}

TEST(History, ADayWithoutAFileAndACancelledPrompt) {
  ProgramFixture f;
  f.startAsAdministrator();
  HistoryRun missing = viewHistory(f, [](TDataDlg* dlg) {
    dlg->MaskEdit1->selectAll();
    QTest::keyClicks(dlg->MaskEdit1, "011226");
    QTest::keyClick(dlg->MaskEdit1, Qt::Key_Return);
  });
  EXPECT_FALSE(missing.viewerShown);
  EXPECT_EQ(f.dialogs.texts(), std::vector<std::string>{"Данного файла нет!"});
  f.dialogs.clear();
  // Enter at once answers today, whose journal is there.
  HistoryRun today = viewHistory(f, [](TDataDlg* dlg) { QTest::keyClick(dlg->MaskEdit1, Qt::Key_Return); });
  EXPECT_TRUE(today.viewerShown);
  EXPECT_TRUE(today.shownText.startsWith("0\n\nвошел Администратор"));
  for (auto how : {"esc", "cancel", "close"}) {
    HistoryRun cancelled = viewHistory(f, [how](TDataDlg* dlg) {
      if (std::string(how) == "esc") QTest::keyClick(dlg->MaskEdit1, Qt::Key_Escape);
      else if (std::string(how) == "cancel") dlg->CancelBtn->click();
      else dlg->close();
    });
    EXPECT_FALSE(cancelled.viewerShown) << how;
    EXPECT_EQ(shop::shared().DateAnswer, "-") << how;
  }
  EXPECT_TRUE(f.dialogs.shown().empty());
}

}  // namespace
