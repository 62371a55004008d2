// The new day's recount on a database: once a day for all counters, the second counter
// signing in meanwhile waiting and then finding the day done; the debits and the recount date
// committed together, a recount cut short leaving nothing of it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rental/database_recount.h"
#include "store/pg/pg_storage.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "tests/pg/pg_fixture.h"

namespace pg_test {
namespace {

// One counter's three tables over the database, the client table on `slot`'s connection.
struct Counter {
  Counter(const std::string& uri, const platform::Clock& clock)
      : slot(std::make_shared<store::pg::ConnectionSlot>(uri)), store("unused", clock) {
    store.setStorage([&](const store::TableDef& def) {
      return def.fileName == store::clientTableDef().fileName ? store::pg::openerFor(slot, def)
                                                              : store::pg::openerFor(uri, def);
    });
    store.openAll();
  }
  std::shared_ptr<store::pg::ConnectionSlot> slot;
  store::RecordStore store;
};

class DatabaseRecount : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(run({"init", uri()}).exitCode, 0);
    // Two members each holding a cassette of 10 roubles for one day, given out three days ago;
    // the last recount was yesterday: one late day to charge each.
    db().exec("INSERT INTO client (nomer, familia, balans, summnakop, kasset) VALUES ('K1', 'Петров', 0, 0, 1), ('K2', 'Иванов', 0, 0, 1)");
    db().exec(
        "INSERT INTO cass (barcode, name, price, srok, mesto, vydano) VALUES "
        "('A1', 'Фильм', 10, 1, 'K1', '2026-12-30'), ('A2', 'Кино', 10, 1, 'K2', '2026-12-30')");
    db().exec("UPDATE recount_date SET day = '2027-01-01'");
  }
  std::string balances() { return value("SELECT string_agg(nomer || '=' || balans, ' ' ORDER BY nomer) FROM client"); }

  const store::Date today_{2027, 1, 2};
  platform::SettableClock clock_{platform::DateTime{2027, 1, 2, 9, 0, 0}};
};

TEST_F(DatabaseRecount, RunsOnceADayWhicheverCounterSignsInFirst) {
  Counter a(uri(), clock_), b(uri(), clock_);
  EXPECT_EQ(rental::databaseDaysSinceRecount(*a.slot->get(), today_), 1);
  std::optional<rental::RecountResult> done = rental::runDatabaseRecount(a.store, *a.slot->get(), today_);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->charged, 2);
  EXPECT_EQ(balances(), "K1=-10.0000 K2=-10.0000");
  EXPECT_EQ(value("SELECT day FROM recount_date"), "2027-01-02");

  EXPECT_EQ(rental::databaseDaysSinceRecount(*b.slot->get(), today_), 0);
  EXPECT_FALSE(rental::runDatabaseRecount(b.store, *b.slot->get(), today_));
  EXPECT_EQ(balances(), "K1=-10.0000 K2=-10.0000");
  b.store.clients().open();  // as the client list does before it shows
  ASSERT_TRUE(b.store.clients().locate("NOMER", "K1"));
  EXPECT_EQ(b.store.clients().text("BALANS"), "-10");
}

TEST_F(DatabaseRecount, ACounterSigningInDuringAnothersRecountWaitsAndChargesNothingTwice) {
  Counter b(uri(), clock_);
  // The other counter is in the middle of the day's recount: it holds the date's row.
  store::pg::Connection other(uri());
  other.exec("BEGIN");
  other.exec("SELECT day FROM recount_date FOR UPDATE");
  other.exec("UPDATE client SET balans = balans - 10");
  other.exec("UPDATE recount_date SET day = '2027-01-02'");
  std::thread finishSoon([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.exec("COMMIT");
  });
  const auto started = std::chrono::steady_clock::now();
  std::optional<rental::RecountResult> done = rental::runDatabaseRecount(b.store, *b.slot->get(), today_);
  finishSoon.join();
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  EXPECT_FALSE(done);
  EXPECT_EQ(balances(), "K1=-10.0000 K2=-10.0000");
}

TEST_F(DatabaseRecount, ARecountCutShortLeavesNothingOfItAndTheNextOneChargesOnce) {
  // The server refuses the second member's debit, as a dropped connection or a killed counter
  // would end the walk halfway.
  db().exec(
      "CREATE FUNCTION refuse_k2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.nomer = 'K2' AND NEW.balans IS DISTINCT FROM OLD.balans THEN RAISE EXCEPTION 'cut short'; END IF; "
      "RETURN NEW; END $$");
  db().exec("CREATE TRIGGER refuse_k2 BEFORE UPDATE ON client FOR EACH ROW EXECUTE FUNCTION refuse_k2()");
  Counter a(uri(), clock_);
  EXPECT_THROW(rental::runDatabaseRecount(a.store, *a.slot->get(), today_), store::StoreError);
  EXPECT_EQ(balances(), "K1=0.0000 K2=0.0000");
  EXPECT_EQ(value("SELECT day FROM recount_date"), "2027-01-01");
  ASSERT_TRUE(a.store.clients().locate("NOMER", "K1"));
  EXPECT_EQ(a.store.clients().text("BALANS"), "0");

  db().exec("DROP TRIGGER refuse_k2 ON client");
  ASSERT_TRUE(rental::runDatabaseRecount(a.store, *a.slot->get(), today_));
  EXPECT_EQ(balances(), "K1=-10.0000 K2=-10.0000");
}

}  // namespace
}  // namespace pg_test
