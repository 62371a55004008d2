// A database of its own for each test, on the throwaway server scripts/test.sh starts
// (VP_TEST_DATABASE): made before the test, dropped after it. Without a server the test skips,
// except under CI=true, where it fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/pg/pg_connection.h"
#include "tests/tools/setup_fixture.h"

namespace pg_test {

class DatabaseTest : public tools_test::SetupToolTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The URI of this test's own, empty database.
  const std::string& uri() const { return uri_; }
  // A connection to it, made on first use.
  store::pg::Connection& db();
  // The one value of a query on this test's database.
  std::string value(const std::string& sql, const std::vector<store::pg::Param>& params = {});

 private:
  std::string server_, name_, uri_;
  std::unique_ptr<store::pg::Connection> db_;
};

}  // namespace pg_test
