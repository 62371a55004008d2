/*
 * Runs the setup tool as a child process whose drive C and HOME both lie in the test's temporary
 * folder, and reads back what it did. initShop goes through run and then picks the passwords out
 * of the printed text, since the employee table holds only their hashes. employees opens the table
 * anew on each call, so it shows what finished runs have left on disk.
 */
#include "tests/tools/setup_fixture.h"

#include "store/shop_tables.h"
#include "store/table.h"

namespace tools_test {

namespace fs = std::filesystem;

std::vector<std::string> SetupToolTest::environment() const {
  return {"VIDEOPROKAT_DRIVE_C=" + driveC().string(), "HOME=" + (tmp_ / "home").string()};
}

ToolResult SetupToolTest::run(std::vector<std::string> args, std::string_view input) const {
  // runTool executes its first argument as the program, so the tool's path goes ahead of the
  // caller's arguments.
  args.insert(args.begin(), VP_SETUP_TOOL);
  return runTool(args, environment(), input);
}

std::map<std::string, std::string> SetupToolTest::initShop(const fs::path& dir, bool demo) {
  std::vector<std::string> args = {"init", dir.string()};
  if (demo) args.push_back("--demo");
  ToolResult r = run(args);
  // A failed init is recorded here but does not stop the calling test.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return printedPasswords(r.out);
}

std::vector<std::pair<std::string, std::string>> SetupToolTest::employees(const fs::path& shop) const {
  store::Table t(store::employeeTableDef(), shop / "Base", clock_);
  t.open();
  std::vector<std::pair<std::string, std::string>> out;
  for (t.first(); !t.eof(); t.next()) out.emplace_back(t.text("FAM"), t.text("PAROL"));
  return out;
}

std::map<std::string, std::string> printedPasswords(const std::string& out) {
  static const std::string kStart = "Пароль сотрудника «", kMiddle = "»: ";
  std::map<std::string, std::string> found;
  size_t pos = 0;
  while ((pos = out.find(kStart, pos)) != std::string::npos) {
    size_t nameStart = pos + kStart.size();
    size_t middle = out.find(kMiddle, nameStart);
    size_t end = out.find('\n', middle);
    found[out.substr(nameStart, middle - nameStart)] =
        out.substr(middle + kMiddle.size(), end - middle - kMiddle.size());
    pos = end;
  }
  return found;
}

}  // namespace tools_test
