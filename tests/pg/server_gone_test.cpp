// The server stopped in the middle of a counter's work, on a server of the test's own: the
// post fails with a Russian message and stays to be posted again, nothing is half-written (a
// batch of posts goes whole or not at all), and once the server is back the same table goes
// on by itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/peers/peer_tools.h"
#include "tests/pg/fresh_database.h"
#include "tools/db_init.h"

namespace pg_test {
namespace {

const std::string kScript = std::string(VP_SOURCE_DIR) + "/scripts/pg-test-server.sh";

// A server of this test alone, which it may stop and start again.
class OwnServer {
 public:
  OwnServer() {
    peers::CommandResult r = peers::runCommand(kScript + " start 2>&1");
    if (r.status != 0) throw std::runtime_error("the server did not start:\n" + r.output);
    for (const char* name : {"VP_TEST_SERVER", "PGPASSFILE", "VP_TEST_DATABASE"}) {
      const std::string key = "export " + std::string(name) + "='";
      size_t at = r.output.find(key);
      if (at == std::string::npos) throw std::runtime_error("no " + std::string(name) + " in:\n" + r.output);
      at += key.size();
      values_[name] = r.output.substr(at, r.output.find('\'', at) - at);
    }
    // This process speaks only to this server from here on.
    setenv("PGPASSFILE", values_["PGPASSFILE"].c_str(), 1);
  }
  ~OwnServer() { peers::runCommand(kScript + " stop " + peers::shellQuote(values_["VP_TEST_SERVER"]) + " 2>&1"); }
  std::string uri() { return values_["VP_TEST_DATABASE"]; }
  void halt() { ASSERT_EQ(peers::runCommand(kScript + " halt " + peers::shellQuote(values_["VP_TEST_SERVER"]) + " 2>&1").status, 0); }
  void resume() { ASSERT_EQ(peers::runCommand(kScript + " resume " + peers::shellQuote(values_["VP_TEST_SERVER"]) + " 2>&1").status, 0); }

 private:
  std::map<std::string, std::string> values_;
};

class ServerGone : public ::testing::Test {
 protected:
  void SetUp() override {
    VP_REQUIRE_TEST_SERVER();  // where the tests have a server, they can make their own
    server_ = std::make_unique<OwnServer>();
    setup::initDatabaseShop(server_->uri(), false, clock_);
    table_ = std::make_unique<store::Table>(store::clientTableDef(), "unused", clock_);
    table_->setStorageOpener(store::pg::openerFor(server_->uri(), store::clientTableDef()));
    table_->open();
    for (const char* nomer : {"1", "2", "3"}) {
      table_->append();
      table_->setText("NOMER", nomer);
      table_->setText("BALANS", "0");
      table_->post();
    }
  }
  std::string balances() {
    store::pg::Connection c(server_->uri());
    return c.exec("SELECT string_agg(nomer || '=' || balans, ' ' ORDER BY id) FROM client").text(0, 0);
  }
  void setBalance(const char* nomer, const char* balance) {
    ASSERT_TRUE(table_->locate("NOMER", nomer));
    table_->edit();
    table_->setText("BALANS", balance);
    table_->post();
  }

  platform::SettableClock clock_{platform::DateTime{2027, 1, 2, 10, 0, 0}};
  std::unique_ptr<OwnServer> server_;
  std::unique_ptr<store::Table> table_;
};

TEST_F(ServerGone, APostFailsInRussianAndGoesThroughOnceTheServerIsBack) {
  ASSERT_TRUE(table_->locate("NOMER", "2"));
  table_->edit();
  table_->setText("BALANS", "-20");
  server_->halt();
  try {
    table_->post();
    ADD_FAILURE() << "the post went through with the server stopped";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("базой данных"), std::string::npos) << e.what();
  }
  EXPECT_EQ(table_->state(), store::EditState::Edit);
  EXPECT_EQ(table_->text("BALANS"), "-20");
  server_->resume();
  table_->post();
  EXPECT_EQ(balances(), "1=0.0000 2=-20.0000 3=0.0000");
}

TEST_F(ServerGone, ABatchCutShortLeavesNothingOfItWritten) {
  table_->holdSyncs(true);
  setBalance("1", "-5");
  setBalance("2", "-5");
  server_->halt();
  EXPECT_THROW(setBalance("3", "-5"), store::StoreError);
  table_->cancel();
  server_->resume();
  EXPECT_THROW(table_->holdSyncs(false), store::StoreError);
  EXPECT_EQ(balances(), "1=0.0000 2=0.0000 3=0.0000");
  // The table shows the server's records again, and works on.
  table_->open();
  ASSERT_TRUE(table_->locate("NOMER", "1"));
  EXPECT_EQ(table_->text("BALANS"), "0");
  setBalance("1", "7");
  EXPECT_EQ(balances(), "1=7.0000 2=0.0000 3=0.0000");
}

}  // namespace
}  // namespace pg_test
