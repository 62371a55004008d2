// A temporary folder with its own drive C: and HOME, and the setup tool run inside it, so no
// test ever touches the machine's real hidden folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_process.h"

namespace tools_test {

class SetupToolTest : public ::testing::Test {
 protected:
  std::filesystem::path driveC() const { return tmp_ / "C"; }
  std::filesystem::path path(std::string_view name) const { return tmp_ / name; }
  std::vector<std::string> environment() const;

  // videoprokat-setup ARGS... with `input` on standard input.
  ToolResult run(std::vector<std::string> args, std::string_view input = {}) const;
  // init DIR [--demo], asserted to succeed; answers the printed passwords by employee name.
  std::map<std::string, std::string> initShop(const std::filesystem::path& dir, bool demo = false);

  // FAM and PAROL of the live employee records in file order.
  std::vector<std::pair<std::string, std::string>> employees(const std::filesystem::path& shop) const;

  platform::SettableClock clock_{platform::DateTime{2026, 1, 1}};

 private:
  testing_support::TempDir tmp_;
};

// "Пароль сотрудника «NAME»: PASSWORD" lines of the tool's output.
std::map<std::string, std::string> printedPasswords(const std::string& out);

}  // namespace tools_test
