/*
 * Labels each engine's run of a suite and makes only database runs require the server.
 */
#include "tests/pg/both_engines.h"

namespace pg_test {

std::string engineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Dbase ? "Dbase" : "Postgres";
}

void OnBothEngines::SetUp() {
  if (onDatabase()) VP_REQUIRE_TEST_SERVER();
}

}  // namespace pg_test
