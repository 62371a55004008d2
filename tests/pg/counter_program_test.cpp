// The whole program at a counter whose videoprokat.conf names the shop's database: the
// sign-in checks the employees there, the tables are the database's (the folder has no Base/),
// the day files stay the counter's own; a broken settings file opens nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "tests/app/program_fixture.h"
#include "tests/pg/fresh_database.h"
#include "tests/pg/shop_in_database.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"

namespace {

namespace fs = std::filesystem;

// Typed where the focus is, as the cashier's scanner would, then Enter.
void enter(QWidget& w, const QString& text) {
  QWidget* at = w.focusWidget();
  ASSERT_NE(at, nullptr);
  test::typeText(at, text);
  QTest::keyClick(at, Qt::Key_Return);
}

TEST(CounterOnDatabase, SignsInAndWorksOnTheDatabasesTables) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ProgramFixture f;
  setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db.uri(), f.clock);
  const std::string cassettes = db.value("SELECT count(*) FROM cass");
  fs::rename(f.exeDir() / "Base", f.exeDir() / "Base.moved");
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf",
                              "# Касса у входа\ndatabase = " + db.uri() + "\ncounter = Касса 2\n");
  f.startAsAdministrator();
  ASSERT_TRUE(f.form1().isVisible()) << f.dialogs.lastText();
  EXPECT_EQ(shop::shared().CurrentUser, "Администратор");
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  EXPECT_NE(f.dayFile().find(test::cp1251("вошел Администратор")), std::string::npos);
  EXPECT_FALSE(fs::exists(f.exeDir() / "Base"));
  // The counter's day file is in the database too, under the counter's name.
  store::pg::Result day = db.db().exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2",
                                       {"Касса 2", shop::shared().DayFileName});
  ASSERT_EQ(day.rows(), 1);
  EXPECT_EQ(day.bytesAt(0, 0), f.dayFile());

  store::Table& cass = f.program->day().Table1();
  EXPECT_EQ(std::to_string(cass.recordCount()), cassettes);
  // Another counter's new cassette shows at the next showing of the table.
  db.db().exec("INSERT INTO cass (barcode, name, mesto) VALUES ($1, $2, $3)", {"555", "Новинка", "склад"});
  cass.open();
  EXPECT_EQ(std::to_string(cass.recordCount()), db.value("SELECT count(*) FROM cass"));
  ASSERT_TRUE(cass.locate("BARCODE", "555"));
  EXPECT_EQ(cass.text("NAME"), "Новинка");
}

TEST(CounterOnDatabase, ACassetteTheOtherCounterGaveOutIsRefusedAtTheDesk) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ProgramFixture f;
  pg_test::moveShopInto(f, db, "Касса 2");
  db.db().exec(
      "INSERT INTO client (nomer, familia, name, skidka, kasset, balans, summnakop, kassnakop) "
      "VALUES ('K1', 'Петров', 'Иван', 0, 0, 0, 0, 0)");
  db.db().exec(
      "INSERT INTO cass (barcode, name, price, srok, brali, mesto) "
      "VALUES ('A1', 'Фильм', 10, 1, 0, 'склад'), ('A2', 'Кино', 10, 1, 0, 'склад')");
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(test::kCashier, test::kCashierPassword);

  // The other counter gives A1 out while this one's cashier takes the card.
  store::Table other(store::cassetteTableDef(), "unused", f.clock);
  other.setStorageOpener(store::pg::openerFor(db.uri(), store::cassetteTableDef()));
  other.open();
  ASSERT_TRUE(other.locate("BARCODE", "A1"));
  other.edit();
  other.setText("MESTO", "K2");
  other.post();

  bool shown = false;
  test::whenModal([&](QWidget* w) {
    auto* form = qobject_cast<TForm3*>(w);
    ASSERT_NE(form, nullptr);
    shown = true;
    enter(*form, "K1");
    f.dialogs.clear();
    enter(*form, "A1");
    EXPECT_EQ(f.dialogs.lastText(), "Такой кассеты нет или она на руках!");
    enter(*form, "A2");
    EXPECT_EQ(form->issueList(), std::vector<std::string>{"A2"});
    // The mark is this counter's until the registration: held, and not yet seen by others.
    EXPECT_EQ(db.value("SELECT mesto FROM cass WHERE barcode = 'A2'"), "склад");
    EXPECT_THROW(db.db().exec("SELECT 1 FROM cass WHERE barcode = 'A2' FOR UPDATE NOWAIT"), store::StoreError);
    form->close();
  });
  f.form1().ButtonVydacha->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(db.value("SELECT mesto FROM cass WHERE barcode = 'A1'"), "K2");
  // Closed unregistered: A2 is free on the shelf, here too.
  EXPECT_EQ(db.db().exec("SELECT mesto FROM cass WHERE barcode = 'A2' FOR UPDATE NOWAIT").text(0, 0), "склад");
  store::Table& cass = f.program->day().Table1();
  cass.open();
  cass.setFiltered(false);
  ASSERT_TRUE(cass.locate("BARCODE", "A2"));
  EXPECT_EQ(cass.text("MESTO"), "склад");
}

TEST(CounterOnDatabase, TwoCountersAddingOneCassetteAtOnceGiveItOutOnce) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ProgramFixture f;
  pg_test::moveShopInto(f, db, "Касса 2");
  db.db().exec(
      "INSERT INTO client (nomer, familia, name, skidka, kasset, balans, summnakop, kassnakop) "
      "VALUES ('K1', 'Петров', 'Иван', 0, 0, 0, 0, 0)");
  db.db().exec("INSERT INTO cass (barcode, name, price, srok, brali, mesto) VALUES ('A1', 'Фильм', 10, 1, 0, 'склад')");
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(test::kCashier, test::kCashierPassword);

  // The other counter is giving A1 out at this very moment: its change holds the row until
  // it commits, and this counter's add is refused at once rather than waiting for it.
  store::pg::Connection other(db.uri());
  other.exec("BEGIN");
  other.exec("UPDATE cass SET mesto = 'K2' WHERE barcode = 'A1'");
  std::thread commitSoon([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.exec("COMMIT");
  });
  test::whenModal([&](QWidget* w) {
    auto* form = qobject_cast<TForm3*>(w);
    ASSERT_NE(form, nullptr);
    enter(*form, "K1");
    f.dialogs.clear();
    enter(*form, "A1");
    EXPECT_EQ(f.dialogs.lastText(), "Такой кассеты нет или она на руках!");
    EXPECT_TRUE(form->issueList().empty());
    form->close();
  });
  f.form1().ButtonVydacha->click();
  commitSoon.join();
  EXPECT_EQ(db.value("SELECT mesto FROM cass WHERE barcode = 'A1'"), "K2");
}

TEST(CounterOnDatabase, ACassetteTheOtherCounterTakesBackAtTheSameMomentIsNotJournalledTwice) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ProgramFixture f;
  pg_test::moveShopInto(f, db, "Касса 2");
  db.db().exec("INSERT INTO client (nomer, familia, balans, summnakop, kasset) VALUES ('K1', 'Петров', 0, 0, 1)");
  db.db().exec(
      "INSERT INTO cass (barcode, name, price, srok, brali, mesto, vydano) "
      "VALUES ('A1', 'Фильм', 10, 1, 0, 'K1', '2026-12-20')");
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(test::kCashier, test::kCashierPassword);
  const std::string dayBefore = f.dayFile();

  // The other counter is taking A1 back at this very moment: this counter reads the cassette
  // as still out, and its put-back meets the other's, not yet committed.
  store::pg::Connection other(db.uri());
  other.exec("BEGIN");
  other.exec("UPDATE cass SET mesto = 'склад', vydano = NULL WHERE barcode = 'A1'");
  other.exec("UPDATE client SET kasset = 0 WHERE nomer = 'K1'");
  f.dialogs.clear();
  f.dialogs.answerInput("A1");
  f.form1().ButtonVozvrat->click();
  ASSERT_EQ(f.dialogs.shown().size(), 2u);
  EXPECT_NE(f.dialogs.lastText().find("другой кассой"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(f.dayFile(), dayBefore);  // the refused return took its lines out again
  other.exec("COMMIT");

  // Tried again, the cassette is found on the shelf: still nothing of this counter's.
  f.dialogs.clear();
  f.dialogs.answerInput("A1");
  f.form1().ButtonVozvrat->click();
  EXPECT_EQ(f.dialogs.texts(), (std::vector<std::string>{"Введите номер кассеты", "Данная кассета уже на складе!"}));
  EXPECT_EQ(f.dayFile(), dayBefore);  // no return of this counter's
  store::pg::Result day = db.db().exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2",
                                       {"Касса 2", shop::shared().DayFileName});
  ASSERT_EQ(day.rows(), 1);
  EXPECT_EQ(day.bytesAt(0, 0), dayBefore);
  EXPECT_EQ(db.value("SELECT mesto FROM cass WHERE barcode = 'A1'"), "склад");
  EXPECT_EQ(db.value("SELECT kasset FROM client WHERE nomer = 'K1'"), "0");
}

TEST(CounterOnDatabase, TheFirstSignInOfANewDayRecountsTheDatabaseOnceForAllCounters) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ProgramFixture f;  // 21.12.26
  pg_test::moveShopInto(f, db, "Касса 2");
  db.db().exec("INSERT INTO client (nomer, familia, balans, summnakop, kasset) VALUES ('K1', 'Петров', 0, 0, 1)");
  db.db().exec("INSERT INTO cass (barcode, name, price, srok, mesto, vydano) VALUES ('A1', 'Фильм', 10, 1, 'K1', '2026-12-18')");
  db.db().exec("UPDATE recount_date SET day = '2026-12-20'");
  f.startAsAdministrator();
  EXPECT_EQ(f.dialogs.shown().front().utf8(), "Прошел кассовый день, необходимо провести пересчет базы!");
  EXPECT_EQ(db.value("SELECT balans FROM client WHERE nomer = 'K1'"), "-10.0000");
  EXPECT_EQ(db.value("SELECT day FROM recount_date"), "2026-12-21");

  // Another sign-in of the day, at this counter or another: nothing more is charged.
  f.dialogs.clear();
  f.signIn(test::kCashier, test::kCashierPassword);
  EXPECT_TRUE(f.dialogs.shown().empty()) << f.dialogs.lastText();
  EXPECT_EQ(db.value("SELECT balans FROM client WHERE nomer = 'K1'"), "-10.0000");
}

TEST(CounterOnDatabase, ABrokenSettingsFileOpensNoTables) {
  test::ProgramFixture f;
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = postgresql://kassa:tajna@server/shop\n");
  ASSERT_TRUE(f.create());
  EXPECT_FALSE(f.program->day().Table1().isOpen());
  EXPECT_NE(f.dialogs.lastText().find("пароль"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(f.dialogs.lastText().find("tajna"), std::string::npos) << f.dialogs.lastText();
}

// A counter's day files go into a folder named after it when the shop is copied back from the
// database, so a name that cannot be a folder's would stop that copy: the settings refuse it.
TEST(CounterOnDatabase, ACounterNameThatCannotBeAFoldersOpensNoTables) {
  for (const std::string name : {"Касса/2", "..", "Касса\\2", "Касса\t2"}) {
    test::ProgramFixture f;
    testing_support::writeBytes(f.exeDir() / "videoprokat.conf",
                                "database = postgresql://kassa@server/shop\ncounter = " + name + "\n");
    ASSERT_TRUE(f.create());
    EXPECT_FALSE(f.program->day().Table1().isOpen()) << name;
    EXPECT_NE(f.dialogs.lastText().find("не может быть именем папки"), std::string::npos) << f.dialogs.lastText();
  }
}

}  // namespace
