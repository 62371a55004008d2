// A table's session ended by the server mid-use (pg_terminate_backend, as an administrator or
// a restart does): the table's next look finds what other counters changed, without an
// error; its exclusive use, a lock of the session, is held again by the new one at once, and
// when another counter took the table meanwhile, no write of ours goes until it is ours again.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/pg/pg_fixture.h"
#include "tools/db_init.h"

namespace pg_test {
namespace {

class SessionCut : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setup::initDatabaseShop(uri(), false, clock_);
  }

  std::unique_ptr<store::Table> clients(bool exclusive) {
    auto t = std::make_unique<store::Table>(store::clientTableDef(), "unused", clock_);
    t->setStorageOpener(store::pg::openerFor(uri(), store::clientTableDef()));
    t->setExclusive(exclusive);
    t->open();
    return t;
  }
  std::unique_ptr<store::Table> exclusiveClients() { return clients(true); }

  // Ends every other session of the database but the test's own.
  void cutOtherSessions() {
    db().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
    for (int i = 0; i < 500 && others() != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(others(), "0");
  }
  std::string others() {
    return value("SELECT count(*)::text FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()");
  }

  // The server process of the session that holds the client table's exclusive use; "" when none.
  std::string holder() {
    store::pg::Result r = db().exec(
        "SELECT pid::text FROM pg_locks WHERE locktype = 'advisory' AND classid = 20220 "
        "AND objid = 'client'::regclass::oid AND granted");
    return r.rows() == 1 ? r.text(0, 0) : std::string();
  }

  // Ends the holder's session, as the server's administrator would, and waits until it is gone.
  void cutHoldersSession() {
    const std::string pid = holder();
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(value("SELECT pg_terminate_backend($1::int)", {pid}), "t");
    for (int i = 0; i < 500 && holder() == pid; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(holder(), "");
  }

  // A new member posted; the message of the drop, told once by the first statement that met
  // it, is passed over and the post repeated, as the cashier would. The last refusal, if any.
  static std::string addMember(store::Table& t, const char* nomer) {
    t.append();
    t.setText("NOMER", nomer);
    std::string refused;
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        t.post();
        return {};
      } catch (const store::StoreError& e) {
        refused = e.what();
      }
    }
    return refused;
  }

  std::string members(const char* nomer) { return value("SELECT count(*)::text FROM client WHERE nomer = $1", {nomer}); }
};

TEST_F(SessionCut, TheTablesNextLookFindsTheOtherCountersChangesWithoutAnError) {
  std::unique_ptr<store::Table> mine = clients(false);
  EXPECT_EQ(addMember(*mine, "500"), "");
  ASSERT_NO_FATAL_FAILURE(cutOtherSessions());
  db().exec("UPDATE client SET familia = 'Иванова' WHERE nomer = '500'");
  db().exec("INSERT INTO client (nomer, familia) VALUES ('600', 'Петров')");
  EXPECT_NO_THROW(mine->open());  // the look the counter makes when the listener names the table
  ASSERT_TRUE(mine->locate("NOMER", "500"));
  EXPECT_EQ(mine->text("FAMILIA"), "Иванова");
  EXPECT_TRUE(mine->locate("NOMER", "600"));
}

TEST_F(SessionCut, ExclusiveUseComesBackWithTheNewSession) {
  std::unique_ptr<store::Table> mine = exclusiveClients();
  const std::string before = holder();
  cutHoldersSession();
  EXPECT_EQ(addMember(*mine, "501"), "");
  EXPECT_EQ(members("501"), "1");
  EXPECT_NE(holder(), "");
  EXPECT_NE(holder(), before);
  // Another counter's exclusive opening still finds the table taken.
  store::pg::Connection other(uri());
  EXPECT_FALSE(other.tryTableLock("client"));
  mine->close();
  EXPECT_EQ(holder(), "");
  EXPECT_TRUE(other.tryTableLock("client"));
}

TEST_F(SessionCut, ExclusiveUseTakenByAnotherCounterMeanwhileRefusesOurWritesUntilItIsOursAgain) {
  std::unique_ptr<store::Table> mine = exclusiveClients();
  cutHoldersSession();
  std::unique_ptr<store::Table> theirs = exclusiveClients();  // got it while ours was gone
  const std::string theirsHolds = holder();
  const std::string refused = addMember(*mine, "502");
  EXPECT_NE(refused.find("«client.DBF» тем временем занята другой кассой"), std::string::npos) << refused;
  EXPECT_EQ(members("502"), "0");
  EXPECT_EQ(holder(), theirsHolds);
  EXPECT_EQ(mine->state(), store::EditState::Insert);  // the typed record waits to be posted
  // A pack of ours is refused just the same.
  EXPECT_THROW(mine->pack(), store::StoreError);
  theirs->close();
  mine->post();
  EXPECT_EQ(members("502"), "1");
  EXPECT_NE(holder(), "");
  EXPECT_NE(holder(), theirsHolds);
}

}  // namespace
}  // namespace pg_test
