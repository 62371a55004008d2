// The server stopped in the middle of a counter's work, on a server of the test's own: the
// post fails with a Russian message and stays to be posted again, nothing is half-written (a
// batch of posts goes whole or not at all), and once the server is back the same table goes
// on by itself; the listener of other counters' changes never holds the window up meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "store/pg/pg_listener.h"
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
  // The server's main process, which takes the new connections.
  pid_t postmaster() {
    std::ifstream in(values_["VP_TEST_SERVER"] + "/data/postmaster.pid");
    long pid = 0;
    in >> pid;
    return pid_t(pid);
  }

 private:
  std::map<std::string, std::string> values_;
};

// The server's main process stopped (SIGSTOP) for a while: a new connection is taken by the
// socket and then never answered, as with a server out of reach over the network, while the
// sessions it already has go on working. Let go again at the latest with the object.
class Frozen {
 public:
  explicit Frozen(pid_t postmaster) : pid_(postmaster) {
    if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) throw std::runtime_error("the server's main process was not stopped");
  }
  ~Frozen() { thaw(); }
  void thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// Polls as the counter's window does (every few tens of milliseconds here) until `done`, for
// a generous while.
bool pollUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < giveUp) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

const std::set<std::string> kAllTables{"cass", "client", "rabotniki"};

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

  // The client table as another counter's program holds it.
  std::unique_ptr<store::Table> otherCounter() {
    auto t = std::make_unique<store::Table>(store::clientTableDef(), "unused", clock_);
    t->setStorageOpener(store::pg::openerFor(server_->uri(), store::clientTableDef()));
    t->open();
    return t;
  }
  // The member's balance as `t` shows it.
  static std::string shown(store::Table& t, const char* nomer) {
    if (!t.locate("NOMER", nomer)) return "(no member " + std::string(nomer) + ")";
    return t.text("BALANS");
  }
  // Polls until the listener names a table, then takes the named ones in as the counter's
  // window does (the table opened again looks at the server).
  std::set<std::string> heard(store::pg::Listener& listener, store::Table& reader) {
    std::set<std::string> names;
    pollUntil([&] { return !(names = listener.poll()).empty(); });
    if (names.count("client")) reader.open();
    return names;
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

TEST_F(ServerGone, TheListenersNewConnectionNeverHoldsTheWindowUpAndMissesNothing) {
  std::unique_ptr<store::Table> reader = otherCounter();
  store::pg::Listener listener(server_->uri());
  ASSERT_TRUE(pollUntil([&] { return !listener.poll().empty(); }));
  ASSERT_TRUE(listener.listening());
  store::pg::Connection admin(server_->uri());
  {
    Frozen frozen(server_->postmaster());
    // The listener's session ends; the server takes no new one for the while.
    admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN %' AND pid <> pg_backend_pid()");
    ASSERT_TRUE(pollUntil([&] {
      listener.poll();
      return listener.connecting();
    }));
    // The connection stays on its way while the polls return: none of them waits for it (a
    // waiting connect would give up after seconds and leave nothing pending).
    for (int i = 0; i < 10; ++i) {
      const auto before = std::chrono::steady_clock::now();
      EXPECT_EQ(listener.poll(), std::set<std::string>{});
      EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
      EXPECT_TRUE(listener.connecting());
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // Another counter writes while nobody listens here: nothing of it is heard.
    setBalance("2", "-40");
    // A listener that goes (the program closing) while its connection is on the way does not
    // wait for it to be made or given up.
    auto closing = std::make_unique<store::pg::Listener>(server_->uri());
    closing->poll();
    ASSERT_TRUE(closing->connecting());
    const auto before = std::chrono::steady_clock::now();
    closing.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  }
  // Connected and listening again, every table is looked at once: the write shows.
  EXPECT_EQ(heard(listener, *reader), kAllTables);
  EXPECT_EQ(shown(*reader, "2"), "-40");
  EXPECT_TRUE(listener.listening());
  setBalance("3", "-7");
  EXPECT_EQ(heard(listener, *reader), std::set<std::string>{"client"});
  EXPECT_EQ(shown(*reader, "3"), "-7");
}

TEST_F(ServerGone, TheListenerHearsAgainOnceTheServerIsBack) {
  store::pg::Listener listener(server_->uri());
  ASSERT_TRUE(pollUntil([&] { return !listener.poll().empty(); }));
  std::unique_ptr<store::Table> reader = otherCounter();  // its session ends with the server
  server_->halt();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(listener.poll(), std::set<std::string>{});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(listener.listening());
  server_->resume();
  std::unique_ptr<store::Table> writer = otherCounter();
  EXPECT_EQ(heard(listener, *reader), kAllTables);
  ASSERT_TRUE(writer->locate("NOMER", "1"));
  writer->edit();
  writer->setText("BALANS", "12");
  writer->post();
  EXPECT_EQ(heard(listener, *reader), std::set<std::string>{"client"});
  EXPECT_EQ(shown(*reader, "1"), "12");
}

}  // namespace
}  // namespace pg_test
