// The setup tool's tests with a database of their own for each test (tests/pg/fresh_database.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "store/pg/pg_connection.h"
#include "tests/pg/fresh_database.h"
#include "tests/tools/setup_fixture.h"

namespace pg_test {

class DatabaseTest : public tools_test::SetupToolTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& uri() const { return fresh_->uri(); }
  store::pg::Connection& db() { return fresh_->db(); }
  std::string value(const std::string& sql, const std::vector<store::pg::Param>& params = {}) {
    return fresh_->value(sql, params);
  }

 private:
  std::unique_ptr<FreshDatabase> fresh_;
};

}  // namespace pg_test
