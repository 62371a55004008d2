// The setup tool when things go wrong around a shop: a failed init takes back every folder it
// made, and the recount date a working shop keeps in the hidden folder survives the making of
// another shop.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/places.h"
#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// A folder typed with a slash at the end, as the shell completes it.
TEST_F(SetupToolTest, FailedInitRemovesTheFoldersItMadeAlsoWithATrailingSlash) {
  writeBytes(path("not-a-folder"), "x");
  const std::vector<std::string> env = {"VIDEOPROKAT_DRIVE_C=" + path("not-a-folder").string()};
  ToolResult r = runTool({VP_SETUP_TOOL, "init", path("fresh/new/shop").string() + "/"}, env);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fs::exists(path("fresh/new/shop")));
  EXPECT_FALSE(fs::exists(path("fresh"))) << "a half-made folder chain is left behind";
}

// The hidden copy of posldate.vip wins over the shop folder's copy at sign-in: replacing it
// with today would let the working shop skip the overdue charges of the days since its last
// sign-in.
TEST_F(SetupToolTest, InitKeepsTheRecountDateOfTheShopAlreadyOnThisComputer) {
  const fs::path hidden = platform::hiddenDayDir(driveC()) / "posldate.vip";
  fs::create_directories(hidden.parent_path());
  writeBytes(hidden, "01.12.26");

  initShop(path("second-shop"));
  EXPECT_EQ(readBytes(hidden), "01.12.26");
}

}  // namespace
}  // namespace tools_test
