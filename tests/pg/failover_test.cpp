// A counter over a primary and its streaming standby (scripts/pg-standby.sh, a pair of its own
// for each test): the primary stops during the day, the standby is promoted, and the counter
// goes on over the same connection string by itself, having lost nothing it was told was written
// and having written nothing half.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_schema.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"

namespace pg_test {
namespace {

using store::StoreError;
using store::pg::Connection;

// The lines "export NAME='VALUE'" a script prints, as a map.
std::map<std::string, std::string> exports(const std::string& out) {
  std::map<std::string, std::string> vars;
  size_t at = 0;
  while ((at = out.find("export ", at)) != std::string::npos) {
    const size_t eq = out.find("='", at), end = out.find("'\n", eq);
    if (eq == std::string::npos || end == std::string::npos) break;
    vars[out.substr(at + 7, eq - at - 7)] = out.substr(eq + 2, end - eq - 2);
    at = end;
  }
  return vars;
}

std::string runScript(const std::string& args) {
  const std::string command = std::string(VP_PG_STANDBY_SCRIPT) + " " + args;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

class FailoverTest : public ::testing::Test {
 protected:
  void startPair(bool synchronous) {
    if (!std::filesystem::exists("/usr/lib/postgresql/15/bin/initdb")) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "postgresql-15 is not installed";
      GTEST_SKIP() << "postgresql-15 is not installed";
    }
    vars_ = exports(runScript(synchronous ? "start --sync" : "start"));
    ASSERT_FALSE(vars_["VP_PAIR"].empty());
    setenv("PGPASSFILE", vars_["PGPASSFILE"].c_str(), 1);
    Connection c(pairUri());
    store::pg::Transaction t(c);
    store::pg::createSchema(c);
    t.commit();
  }
  void TearDown() override {
    if (!vars_["VP_PAIR"].empty()) runScript("stop " + vars_["VP_PAIR"]);
  }
  std::string pairUri() { return vars_["VP_PAIR_URI"]; }
  std::string standbyUri() { return vars_["VP_PAIR_STANDBY_URI"]; }
  void killPrimary() { runScript("kill-primary " + vars_["VP_PAIR"]); }
  void promote() { runScript("promote " + vars_["VP_PAIR"]); }
  // The standby falls behind: its WAL receiver stopped, then let go on.
  void pauseStandby() { runScript("pause-standby " + vars_["VP_PAIR"]); }
  void resumeStandby() { runScript("resume-standby " + vars_["VP_PAIR"]); }

  std::unique_ptr<store::Table> cassettes(std::shared_ptr<Connection> c) {
    auto t = std::make_unique<store::Table>(store::cassetteTableDef(), dir_ / "unused", clock_);
    t->setStorageOpener(store::pg::openerFor(std::move(c), store::cassetteTableDef()));
    t->open();
    return t;
  }
  static void addCassette(store::Table& t, const std::string& barcode) {
    t.append();
    t.setText("BARCODE", barcode);
    t.setText("NAME", "Фильм " + barcode);
    t.setText("MESTO", "склад");
    t.post();
  }
  // The barcodes on the promoted standby, over its own connection.
  std::set<std::string> barcodesOnStandby() {
    Connection c(standbyUri());
    store::pg::Result r = c.exec("SELECT barcode FROM cass");
    std::set<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.insert(r.text(i, 0));
    return out;
  }

  std::map<std::string, std::string> vars_;
  std::filesystem::path dir_ = std::filesystem::temp_directory_path();
  platform::SettableClock clock_{platform::DateTime{2027, 1, 2}};
};

TEST_F(FailoverTest, TheCounterGoesOnOverThePromotedStandbyWithNothingHalfWritten) {
  ASSERT_NO_FATAL_FAILURE(startPair(true));
  auto c = std::make_shared<Connection>(pairUri());
  auto t = cassettes(c);
  for (int i = 1; i <= 3; ++i) addCassette(*t, "A" + std::to_string(i));
  ASSERT_TRUE(t->locate("BARCODE", "A2"));
  t->edit();
  t->setText("MESTO", "1234");
  t->post();

  // A step of two statements in one transaction, cut by the primary's stop after its first.
  store::pg::Transaction step(*c);
  c->exec("UPDATE cass SET mesto = 'потеряна' WHERE barcode = 'A1'");
  killPrimary();
  try {
    c->exec("UPDATE cass SET mesto = 'потеряна' WHERE barcode = 'A3'");
    ADD_FAILURE() << "a statement over a stopped server went through";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("Связь с базой данных"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("ничего из этого действия не записано"), std::string::npos) << e.what();
  }
  promote();
  // The rest of the cut transaction never runs by itself on the new primary.
  EXPECT_THROW(c->exec("UPDATE cass SET mesto = 'потеряна' WHERE barcode = 'A3'"), StoreError);
  EXPECT_THROW(step.commit(), StoreError);

  // The counter goes on: the next post reaches the promoted standby over the same URI.
  addCassette(*t, "B1");
  EXPECT_GE(c->reconnections(), 1);
  ASSERT_TRUE(t->locate("BARCODE", "A3"));
  t->edit();
  t->setText("MESTO", "5678");
  t->post();

  Connection promoted(standbyUri());
  EXPECT_EQ(promoted.exec("SELECT pg_is_in_recovery()").text(0, 0), "f");
  store::pg::Result r = promoted.exec("SELECT barcode, mesto FROM cass ORDER BY barcode");
  std::map<std::string, std::string> mesto;
  for (int i = 0; i < r.rows(); ++i) mesto[r.text(i, 0)] = r.text(i, 1);
  EXPECT_EQ(mesto, (std::map<std::string, std::string>{{"A1", "склад"}, {"A2", "1234"}, {"A3", "5678"}, {"B1", "склад"}}));
}

TEST_F(FailoverTest, WithSynchronousReplicationEveryAcknowledgedPostIsOnThePromotedStandby) {
  ASSERT_NO_FATAL_FAILURE(startPair(true));
  std::vector<std::string> acknowledged;
  std::atomic<int> posted{0};
  std::string failure;
  // A counter adding cassettes as fast as it can while the standby falls behind and the primary
  // is killed under it.
  std::thread counter([&] {
    try {
      auto t = cassettes(std::make_shared<Connection>(pairUri()));
      for (int i = 0; i < 100000; ++i) {
        const std::string barcode = "S" + std::to_string(i);
        try {
          addCassette(*t, barcode);
        } catch (const StoreError& e) {
          failure = e.what();
          t->cancel();
          break;
        }
        acknowledged.push_back(barcode);
        ++posted;
      }
    } catch (const std::exception& e) {
      failure = std::string("unexpected: ") + e.what();
    }
  });
  while (posted < 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The standby falls behind before the primary dies: under asynchronous replication the posts
  // acknowledged meanwhile would be lost; here each waits for the standby instead.
  pauseStandby();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  killPrimary();
  resumeStandby();
  counter.join();
  EXPECT_NE(failure.find("Связь с базой данных"), std::string::npos) << failure;
  promote();
  const std::set<std::string> kept = barcodesOnStandby();
  std::vector<std::string> lost;
  for (const std::string& b : acknowledged)
    if (!kept.count(b)) lost.push_back(b);
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << acknowledged.size() << " acknowledged posts lost, first "
                            << lost.front();
  EXPECT_LE(kept.size(), acknowledged.size() + 1);  // at most the one in flight at the kill
}

}  // namespace
}  // namespace pg_test
