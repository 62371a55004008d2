// A database of its own for a test, on the throwaway server scripts/test.sh starts
// (VP_TEST_DATABASE), dropped with the object. Without a server the test skips, except under
// CI=true, where it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "store/pg/pg_connection.h"

namespace pg_test {

// The test server's URI; empty when none was started.
std::string serverUri();
// In a test body or SetUp: skips the test without a server, fails it under CI.
#define VP_REQUIRE_TEST_SERVER()                                                                  \
  do {                                                                                           \
    if (::pg_test::serverUri().empty()) {                                                        \
      const char* ci = std::getenv("CI");                                                        \
      if (ci && std::string(ci) == "true") FAIL() << "VP_TEST_DATABASE is not set: scripts/test.sh starts the test server"; \
      GTEST_SKIP() << "no test server: eval \"$(scripts/pg-test-server.sh start)\" first";      \
    }                                                                                            \
  } while (0)

// An empty database on the test server, dropped with the object.
class FreshDatabase {
 public:
  FreshDatabase();
  ~FreshDatabase();
  FreshDatabase(const FreshDatabase&) = delete;
  FreshDatabase& operator=(const FreshDatabase&) = delete;
  const std::string& uri() const { return uri_; }
  // A connection to it, made on first use.
  store::pg::Connection& db();
  // The one value of a query on it.
  std::string value(const std::string& sql, const std::vector<store::pg::Param>& params = {});

 private:
  std::string name_, uri_;
  std::unique_ptr<store::pg::Connection> db_;
};

}  // namespace pg_test
