// The several-counters benchmark in small: two counters, each the benchmark's program at its
// own desk, for two seconds over a shop of 100 cassettes in a database of the test's own,
// racing on cassettes and on members. It catches the benchmark breaking (a
// window it drives changed under it) and an update lost at the desk; its figures mean nothing
// here.
#include <gtest/gtest.h>

#include "tests/pg/fresh_database.h"
#include "tests/tools/tool_process.h"

namespace {

TEST(CountersBench, TwoCountersForTwoSecondsLoseNoUpdate) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  const tools_test::ToolResult run =
      tools_test::runTool({VP_PG_COUNTERS, db.uri(), "2", "2", "100"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sums afterwards: agree"), std::string::npos) << run.out;
  // Issues and returns went through the windows, and the counters raced on cassettes and members.
  EXPECT_EQ(run.out.find(" 0 issues"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" 0 returns"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" 0 cassettes refused"), std::string::npos) << run.out;
}

}  // namespace
