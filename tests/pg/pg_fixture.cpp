#include "tests/pg/pg_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace pg_test {

namespace {

std::string withDatabase(const std::string& uri, const std::string& name) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "dbname=" + name;
}

}  // namespace

void DatabaseTest::SetUp() {
  SetupToolTest::SetUp();
  const char* server = std::getenv("VP_TEST_DATABASE");
  if (!server || !*server) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "VP_TEST_DATABASE is not set: scripts/test.sh starts the test server";
    GTEST_SKIP() << "no test server: eval \"$(scripts/pg-test-server.sh start)\" first";
  }
  server_ = server;
  static std::atomic<int> counter{0};
  name_ = "vp_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  store::pg::Connection c(server_);
  // The name is made of digits and letters here, never of outside text.
  c.exec("DROP DATABASE IF EXISTS " + name_);
  c.exec("CREATE DATABASE " + name_);
  uri_ = withDatabase(server_, name_);
}

void DatabaseTest::TearDown() {
  db_.reset();
  if (!name_.empty()) {
    store::pg::Connection c(server_);
    c.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  SetupToolTest::TearDown();
}

store::pg::Connection& DatabaseTest::db() {
  if (!db_) db_ = std::make_unique<store::pg::Connection>(uri_);
  return *db_;
}

std::string DatabaseTest::value(const std::string& sql, const std::vector<store::pg::Param>& params) {
  store::pg::Result r = db().exec(sql, params);
  EXPECT_EQ(r.rows(), 1) << sql;
  return r.rows() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : std::string();
}

}  // namespace pg_test
