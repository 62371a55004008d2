// The new day's recount on a database: once a day for all counters, the second counter
// signing in meanwhile waiting and then finding the day done; the debits and the recount date
// committed together, a recount cut short leaving nothing of it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "rental/database_recount.h"
#include "rental/overdue_recount.h"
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

// NOMER=BALANS of every live client, as the table shows them.
std::map<std::string, std::string> balancesIn(store::Table& clients) {
  clients.open();
  clients.setFiltered(false);
  std::map<std::string, std::string> seen;
  for (clients.first(); !clients.eof(); clients.next()) seen[clients.text("NOMER")] = clients.text("BALANS");
  return seen;
}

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

TEST_F(DatabaseRecount, APaymentAnotherCounterCommitsDuringTheRecountStillCounts) {
  Counter a(uri(), clock_), b(uri(), clock_);
  bool paid = false;
  // Once the recount has read the tables, inside its transaction, the other counter takes
  // 100 roubles from K1 and commits.
  auto payWhileWalking = [&](int done, int) {
    if (done != 0 || paid) return;
    paid = true;
    store::Table& t = b.store.clients();
    t.open();
    ASSERT_TRUE(t.locate("NOMER", "K1"));
    t.edit();
    t.setAmount("BALANS", t.amount("BALANS") + store::Amount::fromRoubles(100));
    t.post();
  };
  std::optional<rental::RecountResult> done = rental::runDatabaseRecount(a.store, *a.slot->get(), today_, payWhileWalking);
  ASSERT_TRUE(paid);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->charged, 2);
  EXPECT_EQ(balances(), "K1=90.0000 K2=-10.0000");
  EXPECT_EQ(value("SELECT day FROM recount_date"), "2027-01-02");
  // Both counters' images show the payment and the debit.
  EXPECT_EQ(balancesIn(a.store.clients()), (std::map<std::string, std::string>{{"K1", "90"}, {"K2", "-10"}}));
  EXPECT_EQ(balancesIn(b.store.clients()), (std::map<std::string, std::string>{{"K1", "90"}, {"K2", "-10"}}));
}

// A client row removed while the recount walks (another counter's pack): its debits were found
// in a view that is gone, so none of the day's debits is written.
TEST_F(DatabaseRecount, AClientRemovedDuringTheWalkChargesNothing) {
  Counter a(uri(), clock_);
  auto removeWhileWalking = [&](int done, int) {
    if (done == 0) db().exec("DELETE FROM client WHERE nomer = 'K2'");
  };
  EXPECT_THROW(rental::runDatabaseRecount(a.store, *a.slot->get(), today_, removeWhileWalking), store::StoreError);
  EXPECT_EQ(balances(), "K1=0.0000");
  EXPECT_EQ(value("SELECT day FROM recount_date"), "2027-01-01");
}

// A balance the dBASE field BALANS could not hold is never written: the recount names the
// card when it sees it coming, and the server refuses it when another counter's payment made
// it so during the walk. Either way nothing of the recount is charged.
TEST_F(DatabaseRecount, ABalanceTooWideForItsFieldChargesNothing) {
  db().exec("UPDATE client SET balans = -9999999995 WHERE nomer = 'K2'");  // one debit more is too wide
  Counter a(uri(), clock_);
  try {
    rental::runDatabaseRecount(a.store, *a.slot->get(), today_);
    ADD_FAILURE() << "the recount went through";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("картой «K2»"), std::string::npos) << e.what();
  }
  EXPECT_EQ(balances(), "K1=0.0000 K2=-9999999995.0000");

  db().exec("UPDATE client SET balans = 0 WHERE nomer = 'K2'");
  auto lowerWhileWalking = [&](int done, int) {
    if (done == 0) db().exec("UPDATE client SET balans = -9999999995 WHERE nomer = 'K1'");
  };
  EXPECT_THROW(rental::runDatabaseRecount(a.store, *a.slot->get(), today_, lowerWhileWalking), store::StoreError);
  EXPECT_EQ(balances(), "K1=-9999999995.0000 K2=0.0000");
  EXPECT_EQ(value("SELECT day FROM recount_date"), "2027-01-01");
}

// The columns hold exactly what the dBASE fields hold, the minus counted in the width.
TEST_F(DatabaseRecount, TheServerRefusesNumbersWiderThanTheirField) {
  struct Edge {
    const char* sql;
    bool fits;
  };
  const Edge edges[] = {
      {"UPDATE client SET balans = 99999999999.9999 WHERE nomer = 'K1'", true},
      {"UPDATE client SET balans = 100000000000 WHERE nomer = 'K1'", false},
      {"UPDATE client SET balans = -9999999999.9999 WHERE nomer = 'K2'", true},
      {"UPDATE client SET balans = -10000000000 WHERE nomer = 'K2'", false},
      {"UPDATE cass SET srok = 999 WHERE barcode = 'A1'", true},
      {"UPDATE cass SET srok = 1000 WHERE barcode = 'A1'", false},
      {"UPDATE cass SET srok = -99 WHERE barcode = 'A2'", true},
      {"UPDATE cass SET srok = -100 WHERE barcode = 'A2'", false},
  };
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.sql);
    if (e.fits) {
      EXPECT_NO_THROW(db().exec(e.sql));
    } else {
      EXPECT_THROW(db().exec(e.sql), store::StoreError);
    }
  }
  // What the server took, the tables read.
  Counter a(uri(), clock_);
  EXPECT_EQ(balancesIn(a.store.clients()),
            (std::map<std::string, std::string>{{"K1", "99999999999,9999"}, {"K2", "-9999999999,9999"}}));
  ASSERT_TRUE(a.store.cassettes().locate("BARCODE", "A2"));
  EXPECT_EQ(a.store.cassettes().text("SROK"), "-99");
}

// One shop recounted on each engine: the database's, and the dBASE folder copied from it.
// Both find the same debits by the same rules, and leave the same balances.
TEST_F(DatabaseRecount, BothEnginesChargeTheSameShopAlike) {
  db().exec("UPDATE recount_date SET day = '2026-12-31'");  // two days to charge
  db().exec(
      "INSERT INTO client (nomer, familia, balans, deleted) VALUES ('AB-7', 'Сидоров', -20.5, false), "
      "('K3', 'Козлов', 5, false), ('', 'Без карты', 0, false), ('DEL', 'Удалённый', 0, true)");
  db().exec(
      "INSERT INTO cass (barcode, name, price, srok, mesto, vydano, deleted) VALUES "
      "('B1', 'Card in other case', 12.5, 1, 'ab-7', '2026-12-29', false), "
      "('B2', 'Late one day of the two', 7, 1, 'K3', '2026-12-31', false), "
      "('B3', 'Late more days than recounted', 9, 3, 'K3', '2026-12-20', false), "
      "('B4', 'Blank holder', 10, 1, '', '2026-12-20', false), "
      "('B5', 'Unknown card', 10, 1, 'NOBODY', '2026-12-20', false), "
      "('B6', 'Holder deleted', 10, 1, 'DEL', '2026-12-20', false), "
      "('B7', 'On the shelf', 10, 1, 'склад', '2026-12-20', false), "
      "('B8', 'On deposit', 10, 1, 'залог', '2026-12-20', false), "
      "('B9', 'No issue date', 10, 1, 'K1', NULL, false), "
      "('B10', 'Second of K1', 5, 1, 'k1', '2026-12-31', false), "
      "('B11', 'Cassette deleted', 10, 1, 'K2', '2026-12-20', true)");
  const std::filesystem::path folder = path("copied");
  ASSERT_EQ(run({"copy", uri(), folder.string()}).exitCode, 0);

  store::RecordStore dbf(folder / "Base", clock_);
  const rental::RecountResult onFiles = rental::recountOverdue(dbf, today_, 2);
  Counter a(uri(), clock_);
  const std::optional<rental::RecountResult> onDatabase = rental::runDatabaseRecount(a.store, *a.slot->get(), today_);
  ASSERT_TRUE(onDatabase);
  EXPECT_EQ(onDatabase->charged, 6);  // A1, A2, B1, B2, B3, B10
  EXPECT_EQ(onDatabase->unknownHolders, 3);  // B4, B5, B6
  EXPECT_EQ(onFiles.charged, onDatabase->charged);
  EXPECT_EQ(onFiles.unknownHolders, onDatabase->unknownHolders);

  const std::map<std::string, std::string> expected{
      {"", "0"}, {"AB-7", "-44,5"}, {"K1", "-25"}, {"K2", "-20"}, {"K3", "-20"}};
  EXPECT_EQ(balancesIn(dbf.clients()), expected);
  Counter fresh(uri(), clock_);  // the balances as the server holds them
  EXPECT_EQ(balancesIn(fresh.store.clients()), expected);
}

}  // namespace
}  // namespace pg_test
