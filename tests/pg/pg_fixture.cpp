/*
 * Each test gets its own database, dropped before the base teardown.
 */
#include "tests/pg/pg_fixture.h"

namespace pg_test {

void DatabaseTest::SetUp() {
  SetupToolTest::SetUp();
  VP_REQUIRE_TEST_SERVER();
  fresh_ = std::make_unique<FreshDatabase>();
}

void DatabaseTest::TearDown() {
  // Still null if SetUp skipped.
  fresh_.reset();
  SetupToolTest::TearDown();
}

}  // namespace pg_test
