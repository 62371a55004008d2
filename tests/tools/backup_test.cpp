// backup and restore as the administrator runs them: the archive on another disk, the shop
// put back from it, and the refusals that change nothing.
#include <gtest/gtest.h>

#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

// The path between «» on the line that begins with `start`.
fs::path quotedPath(const std::string& out, const std::string& start) {
  size_t line = out.find(start);
  if (line == std::string::npos) return {};
  size_t open = out.find("«", line) + std::string("«").size();
  return out.substr(open, out.find("»", open) - open);
}

TEST_F(SetupToolTest, BackupToAnotherDiskAndRestoreFromIt) {
  const fs::path shop = path("shop"), stick = path("stick");
  initShop(shop);
  fs::create_directories(stick);
  ToolResult b = run({"backup", shop.string(), stick.string()});
  ASSERT_EQ(b.exitCode, 0) << b.err;
  const fs::path archive = quotedPath(b.out, "Копия магазина записана");
  EXPECT_EQ(archive.parent_path(), stick);
  EXPECT_TRUE(fs::exists(archive)) << b.out;
  const std::string employees = readBytes(shop / "Base/Rabotniki.DBF");

  ASSERT_EQ(run({"employee", "add", shop.string(), "Петрова"}, "пароль1\n").exitCode, 0);
  ASSERT_NE(readBytes(shop / "Base/Rabotniki.DBF"), employees);
  ToolResult r = run({"restore", shop.string(), archive.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readBytes(shop / "Base/Rabotniki.DBF"), employees);
  const fs::path kept = quotedPath(r.out, "Прежнее состояние");
  EXPECT_EQ(kept.parent_path(), shop / "Backup") << r.out;
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(SetupToolTest, BackupAndRestoreRefuseWithAMessageAndChangeNothing) {
  const fs::path shop = path("shop");
  initShop(shop);
  // A stick that is not there: nothing is written beside its mount point.
  ToolResult b = run({"backup", shop.string(), path("stick").string()});
  EXPECT_EQ(b.exitCode, 1);
  EXPECT_NE(b.err.find("не найдена"), std::string::npos) << b.err;
  EXPECT_FALSE(fs::exists(path("stick")));

  fs::create_directories(path("stick"));
  ASSERT_EQ(run({"backup", shop.string(), path("stick").string()}).exitCode, 0);
  fs::path archive = fs::directory_iterator(path("stick"))->path();
  std::string bytes = readBytes(archive);
  writeBytes(archive, bytes.substr(0, bytes.size() - 100));
  const std::string cass = readBytes(shop / "Base/cass.DBF");
  ToolResult r = run({"restore", shop.string(), archive.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("повреждён"), std::string::npos) << r.err;
  EXPECT_EQ(readBytes(shop / "Base/cass.DBF"), cass);
  EXPECT_FALSE(fs::exists(shop / "Backup"));

  EXPECT_EQ(run({"restore", shop.string()}).exitCode, 1);
}

}  // namespace
}  // namespace tools_test
