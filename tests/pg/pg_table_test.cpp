// The table object over the database engine, two counters at once each with its own
// connection: the view, the editor, appends, deletes and the pack reach the server; an edit of
// a record the other counter changed since it was read is refused with the record shown anew.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/pg/pg_fixture.h"

namespace pg_test {
namespace {

using store::pg::PgStorage;

class DatabaseTableTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(run({"init", uri(), "--demo"}).exitCode, 0);
  }
  // The table as one counter has it, over a connection of its own.
  std::unique_ptr<store::Table> counterTable(const store::TableDef& def, bool exclusive = false) {
    auto t = std::make_unique<store::Table>(def, path("unused"), clock_);
    t->setStorageOpener(store::pg::openerFor(std::make_shared<store::pg::Connection>(uri()), def));
    t->setExclusive(exclusive);
    t->open();
    return t;
  }
};

TEST_F(DatabaseTableTest, TheViewAndTheEditorWorkOnTheServer) {
  auto t = counterTable(store::cassetteTableDef());
  EXPECT_EQ(t->recordCount(), 300);
  ASSERT_TRUE(t->locate("BARCODE", "000001"));
  const std::string name = t->text("NAME");
  t->edit();
  t->setText("PRICE", "77,5");
  t->post();
  EXPECT_EQ(value("SELECT price FROM cass WHERE barcode = $1", {"000001"}), "77.50");

  t->append();
  t->setText("BARCODE", "9'%_");
  t->setText("NAME", "Кино «100%_» д'Артаньяна");
  t->setText("POSTUP", "02.01.27");
  t->post();
  EXPECT_EQ(value("SELECT name FROM cass WHERE barcode = $1", {"9'%_"}), "Кино «100%_» д'Артаньяна");
  EXPECT_EQ(value("SELECT postup FROM cass WHERE barcode = $1", {"9'%_"}), "2027-01-02");
  EXPECT_EQ(value("SELECT price IS NULL FROM cass WHERE barcode = $1", {"9'%_"}), "t");

  t->setOrder("NAME");
  ASSERT_TRUE(t->locate("NAME", name));
  EXPECT_EQ(t->text("PRICE"), "77,5");
  t->deleteRecord();
  EXPECT_EQ(value("SELECT deleted FROM cass WHERE barcode = $1", {"000001"}), "t");
  EXPECT_EQ(t->recordCount(), 300);
  t->close();

  t->setExclusive(true);
  t->open();
  t->pack();
  EXPECT_EQ(value("SELECT count(*) FROM cass WHERE barcode = $1", {"000001"}), "0");
  EXPECT_EQ(value("SELECT count(*) FROM cass"), "300");
  EXPECT_EQ(t->recordCount(), 300);
  EXPECT_TRUE(t->locate("BARCODE", "9'%_"));
}

TEST_F(DatabaseTableTest, AnEditOfARecordTheOtherCounterChangedIsRefusedAndShownAnew) {
  auto a = counterTable(store::clientTableDef()), b = counterTable(store::clientTableDef());
  ASSERT_TRUE(a->locate("NOMER", "1001"));
  ASSERT_TRUE(b->locate("NOMER", "1001"));
  const std::string balance = a->text("BALANS");
  b->edit();
  b->setText("BALANS", "500");
  b->post();

  a->edit();
  a->setText("BALANS", "-1");
  EXPECT_THROW(a->post(), store::StoreError);
  EXPECT_EQ(a->state(), store::EditState::Browse);
  EXPECT_EQ(a->text("NOMER"), "1001");
  EXPECT_EQ(a->text("BALANS"), "500");
  EXPECT_EQ(value("SELECT balans FROM client WHERE nomer = '1001'"), "500.0000");
  EXPECT_NE(balance, "500");

  // Once shown anew, the record takes this counter's edit.
  a->edit();
  a->setText("BALANS", "450");
  a->post();
  EXPECT_EQ(value("SELECT balans FROM client WHERE nomer = '1001'"), "450.0000");
}

TEST_F(DatabaseTableTest, TheOtherCountersAppendsAndEditsShowAtTheNextShowing) {
  auto a = counterTable(store::clientTableDef()), b = counterTable(store::clientTableDef());
  b->append();
  b->setText("NOMER", "7777");
  b->setText("FAMILIA", "Новикова");
  b->post();
  ASSERT_TRUE(b->locate("NOMER", "1002"));
  b->edit();
  b->setText("FAMILIA", "Сорокина");
  b->post();

  EXPECT_FALSE(a->locate("NOMER", "7777"));
  a->open();  // what every window does before it shows a table
  EXPECT_EQ(a->recordCount(), 101);
  ASSERT_TRUE(a->locate("NOMER", "7777"));
  EXPECT_EQ(a->text("FAMILIA"), "Новикова");
  ASSERT_TRUE(a->locate("FAMILIA", "Сорокина"));
  EXPECT_EQ(a->text("NOMER"), "1002");
}

// A counter looks only at rows written since its last look. A transaction that began before
// another one but commits after it (and after the look that showed the other) is still seen,
// as is a row written by hand on the server, another counter's pack, and what was written
// while the table was closed.
TEST_F(DatabaseTableTest, AWriteCommittedLateAPackAndWritesWhileClosedStillShow) {
  auto a = counterTable(store::clientTableDef()), b = counterTable(store::clientTableDef());
  store::pg::Connection slow(uri());
  slow.exec("BEGIN");
  slow.exec("UPDATE client SET familia = $1 WHERE nomer = $2", {"Медленная", "1003"});
  ASSERT_TRUE(b->locate("NOMER", "1004"));
  b->edit();
  b->setText("FAMILIA", "Быстрая");
  b->post();

  a->open();
  ASSERT_TRUE(a->locate("FAMILIA", "Быстрая"));
  EXPECT_EQ(a->text("NOMER"), "1004");
  EXPECT_FALSE(a->locate("FAMILIA", "Медленная"));
  slow.exec("COMMIT");
  a->open();
  ASSERT_TRUE(a->locate("FAMILIA", "Медленная"));
  EXPECT_EQ(a->text("NOMER"), "1003");
  a->open();  // a look that finds nothing new keeps what it has
  EXPECT_TRUE(a->locate("FAMILIA", "Медленная"));

  ASSERT_TRUE(b->locate("NOMER", "1005"));
  b->deleteRecord();
  b->close();
  b->setExclusive(true);
  b->open();
  b->pack();
  a->open();
  EXPECT_EQ(a->recordCount(), 99);
  EXPECT_FALSE(a->locate("NOMER", "1005"));
  ASSERT_TRUE(a->locate("NOMER", "1006"));
  a->edit();  // the records line up with the server's again: a post goes to the right row
  a->setText("FAMILIA", "После");
  a->post();
  EXPECT_EQ(value("SELECT familia FROM client WHERE nomer = '1006'"), "После");

  // A table closed keeps its records; what was written meanwhile comes in at its opening.
  a->close();
  ASSERT_TRUE(b->locate("NOMER", "1007"));
  b->edit();
  b->setText("FAMILIA", "Пока закрыта");
  b->post();
  b->append();
  b->setText("NOMER", "8888");
  b->post();
  a->open();
  EXPECT_EQ(a->recordCount(), 100);
  ASSERT_TRUE(a->locate("FAMILIA", "Пока закрыта"));
  EXPECT_EQ(a->text("NOMER"), "1007");
  EXPECT_TRUE(a->locate("NOMER", "8888"));
}

TEST_F(DatabaseTableTest, TheServerRefusesAWriteOverAReadingAnotherCounterOutdated) {
  // Between a counter's last look and its write, the other counter's write wins: the row
  // version in the UPDATE keeps the second write from going over it.
  auto ca = std::make_shared<store::pg::Connection>(uri()), cb = std::make_shared<store::pg::Connection>(uri());
  PgStorage a(ca, store::cassetteTableDef(), PgStorage::Mode::Shared);
  PgStorage b(cb, store::cassetteTableDef(), PgStorage::Mode::Shared);
  std::string bytes(b.recordBytes(0));
  bytes.replace(1 + b.fields()[size_t(b.fieldIndex("MESTO"))].offset, 10, "1001      ");
  b.writeRecord(0, bytes, {});
  std::string mine(a.recordBytes(0));
  mine.replace(1 + a.fields()[size_t(a.fieldIndex("MESTO"))].offset, 10, "1002      ");
  EXPECT_THROW(a.writeRecord(0, mine, {}), store::StoreError);
  EXPECT_EQ(value("SELECT mesto FROM cass ORDER BY id LIMIT 1"), "1001");
  EXPECT_FALSE(a.recordOnDiskIsOurs(0));
}

TEST_F(DatabaseTableTest, ASecondCounterPackingAtTheSameMomentWaitsForTheFirst) {
  auto a = counterTable(store::employeeTableDef(), true);
  auto shared = counterTable(store::employeeTableDef());  // shared use is never kept out
  EXPECT_EQ(shared->recordCount(), 2);
  std::thread closeSoon([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    a->close();
  });
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<store::Table> b;
  EXPECT_NO_THROW(b = counterTable(store::employeeTableDef(), true));
  closeSoon.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace pg_test
