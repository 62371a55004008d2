#include "tests/pg/fresh_database.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pg_test {

std::string serverUri() {
  const char* server = std::getenv("VP_TEST_DATABASE");
  return server ? server : "";
}

FreshDatabase::FreshDatabase() {
  static std::atomic<int> counter{0};
  name_ = "vp_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  const std::string server = serverUri();
  store::pg::Connection c(server);
  // The name is made of digits and letters here, never of outside text.
  c.exec("DROP DATABASE IF EXISTS " + name_);
  // template0 takes no connections, so tests making their databases at once never find their
  // template in use.
  c.exec("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
  uri_ = server + (server.find('?') == std::string::npos ? "?" : "&") + "dbname=" + name_;
}

FreshDatabase::~FreshDatabase() {
  db_.reset();
  // WITH (FORCE) ends the sessions still on the database, but is refused while an autovacuum
  // worker the server started there runs (a process of no role ours may end); a plain DROP
  // stops such a worker, but is refused while a session is still on it. The two in turn.
  for (int attempt = 0;; ++attempt) {
    try {
      store::pg::Connection c(serverUri());
      c.exec("DROP DATABASE IF EXISTS " + name_ + (attempt % 2 == 0 ? " WITH (FORCE)" : ""));
      return;
    } catch (const std::exception& e) {
      if (attempt == 9) {
        ADD_FAILURE() << e.what();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

store::pg::Connection& FreshDatabase::db() {
  if (!db_) db_ = std::make_unique<store::pg::Connection>(uri_);
  return *db_;
}

std::string FreshDatabase::value(const std::string& sql, const std::vector<store::pg::Param>& params) {
  store::pg::Result r = db().exec(sql, params);
  EXPECT_EQ(r.rows(), 1) << sql;
  return r.rows() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : std::string();
}

}  // namespace pg_test
