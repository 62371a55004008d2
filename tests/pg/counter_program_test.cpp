// The whole program at a counter whose videoprokat.conf names the shop's database: the
// sign-in checks the employees there, the tables are the database's (the folder has no Base/),
// the day files stay the counter's own; a broken settings file opens nothing.
#include <gtest/gtest.h>

#include "shop/shared_state.h"
#include "tests/app/program_fixture.h"
#include "tests/pg/pg_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"

namespace {

namespace fs = std::filesystem;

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

  store::Table& cass = f.program->day().Table1();
  EXPECT_EQ(std::to_string(cass.recordCount()), cassettes);
  // Another counter's new cassette shows at the next showing of the table.
  db.db().exec("INSERT INTO cass (barcode, name, mesto) VALUES ($1, $2, $3)", {"555", "Новинка", "склад"});
  cass.open();
  EXPECT_EQ(std::to_string(cass.recordCount()), db.value("SELECT count(*) FROM cass"));
  ASSERT_TRUE(cass.locate("BARCODE", "555"));
  EXPECT_EQ(cass.text("NAME"), "Новинка");
}

TEST(CounterOnDatabase, ABrokenSettingsFileOpensNoTables) {
  test::ProgramFixture f;
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = postgresql://kassa:tajna@server/shop\n");
  ASSERT_TRUE(f.create());
  EXPECT_FALSE(f.program->day().Table1().isOpen());
  EXPECT_NE(f.dialogs.lastText().find("пароль"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(f.dialogs.lastText().find("tajna"), std::string::npos) << f.dialogs.lastText();
}

}  // namespace
