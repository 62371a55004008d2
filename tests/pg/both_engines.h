// The two engines a shop's tables can live on, for the tests that must hold on each: the
// dBASE files of Base/ and the shop's PostgreSQL database. A suite derived from OnBothEngines
// and instantiated with VP_ON_BOTH_ENGINES runs each of its tests twice, "…/Dbase" and
// "…/Postgres"; the database case skips without a test server (fails under CI).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/pg/fresh_database.h"

namespace pg_test {

enum class Engine { Dbase, Postgres };

std::string engineName(const ::testing::TestParamInfo<Engine>& info);

class OnBothEngines : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  bool onDatabase() const { return GetParam() == Engine::Postgres; }
};

}  // namespace pg_test

#define VP_ON_BOTH_ENGINES(suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Engines, suite,                                                        \
                           ::testing::Values(::pg_test::Engine::Dbase, ::pg_test::Engine::Postgres), \
                           ::pg_test::engineName)

// A suite of such a fixture whose tests hold only for the dBASE files (their bytes, index
// files, locks between programs, file stamps): run once, "…/Dbase".
#define VP_ON_DBASE_ONLY(suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(::pg_test::Engine::Dbase), ::pg_test::engineName)
