// employee add / passwd / remove / list through standard input and a terminal, and every
// refusal leaving the employee table as it was.
#include <gtest/gtest.h>

#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;

// Drives the employee commands against a freshly made shop and checks both what the tool says and
// what the table then holds. Each test starts from SetUp's shop, whose one employee is the
// administrator; passwords go in through standard input or a pseudo-terminal, and the stored hash
// is read back and verified. Refusals are judged by comparing the table file byte for byte with a
// copy read before the command.
class EmployeeCommandTest : public SetupToolTest {
 protected:
  void SetUp() override {
    shop_ = path("shop");
    initShop(shop_);
  }
  std::string dir() const { return shop_.string(); }
  fs::path table() const { return shop_ / "Base" / "Rabotniki.DBF"; }
  // Compares names exactly, unlike the tool, which ignores case. An empty result means that no
  // such employee exists, and the terminal test relies on that.
  std::string hashOf(const std::string& name) const {
    for (const auto& [fam, parol] : employees(shop_)) {
      if (fam == name) return parol;
    }
    return {};
  }

  fs::path shop_;
};

TEST_F(EmployeeCommandTest, AddChangeRemoveAndList) {
  ToolResult r = run({"employee", "add", dir(), "Петров Иван"}, "Тайна12\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(store::verifyPassword("Тайна12", hashOf("Петров Иван")));

  // Ten Cyrillic letters are twenty bytes, and still ten characters.
  r = run({"employee", "add", dir(), "Соколова"}, "абвгдеёжзи\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The input line ended in CR LF; the hash matches only if both were stripped from the password.
  EXPECT_TRUE(store::verifyPassword("абвгдеёжзи", hashOf("Соколова")));

  r = run({"employee", "list", dir()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Администратор\nПетров Иван\nСоколова\n");

  // The name is typed with its case reversed, so this passes only if the lookup folds Cyrillic
  // letters too.
  r = run({"employee", "passwd", dir(), "пЕТРОВ иВАН"}, "Новый1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(store::verifyPassword("Новый1", hashOf("Петров Иван")));
  // Shows that the new hash replaced the old one, so the former password no longer opens the
  // account.
  EXPECT_FALSE(store::verifyPassword("Тайна12", hashOf("Петров Иван")));
  // The tool names the employee as the table keeps the name, not as it was typed.
  EXPECT_EQ(r.out, "Пароль сотрудника «Петров Иван» изменён.\n");

  r = run({"employee", "remove", dir(), "ПЕТРОВ ИВАН"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Сотрудник «Петров Иван» удалён.\n");
  r = run({"employee", "list", dir()});
  EXPECT_EQ(r.out, "Администратор\nСоколова\n");
  EXPECT_EQ(employees(shop_).size(), 2u);
}

TEST_F(EmployeeCommandTest, RefusalsChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;  // a part of the Russian message on stderr
  };
  const std::string d = dir();
  // The limits are probed just past the edge: eleven digits and eleven Cyrillic letters against a
  // maximum of ten characters, and a name of 19 letters against a field of 15. An empty line and
  // no input at all are separate cases. The lower-case "администратор" must count as taken, and a
  // name of two spaces as empty.
  const Case cases[] = {
      {{"employee", "add", d, "Иванов"}, "12345678901\n", "длиннее 10"},
      {{"employee", "add", d, "Иванов"}, "абвгдеёжзий\n", "длиннее 10"},
      {{"employee", "add", d, "Иванов"}, "\n", "пустым"},
      {{"employee", "add", d, "Иванов"}, "", "пуст"},
      {{"employee", "add", d, "администратор"}, "pass\n", "уже есть"},
      {{"employee", "add", d, "Константинопольский"}, "pass\n", "длиннее 15"},
      {{"employee", "add", d, "山田"}, "pass\n", "Windows-1251"},
      {{"employee", "add", d, "  "}, "pass\n", "пустым"},
      {{"employee", "passwd", d, "Сидоров"}, "pass\n", "нет в таблице"},
      {{"employee", "passwd", d, "Администратор"}, "12345678901\n", "длиннее 10"},
      {{"employee", "remove", d, "Сидоров"}, "", "нет в таблице"},
      {{"employee", "add", path("").string(), "Иванов"}, "pass\n", "нет папки Base"},
      {{"employee", "list", path("nowhere").string()}, "", "не найдена"},
      {{"employee", "rename", d, "Иванов"}, "", "Неизвестное действие"},
  };
  // One copy serves all the cases, so a case that wrote to the table would make the later ones
  // fail too; look at the first failure.
  const std::string before = readBytes(table());
  for (const Case& c : cases) {
    ToolResult r = run(c.args, c.input);
    std::string what = c.args[1] + " " + c.args.back() + " <" + c.input + ">";
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(readBytes(table()), before) << what;
  }
}

TEST_F(EmployeeCommandTest, RefusedWhileTheShopProgramHoldsTheTable) {
  // Stays open until the test ends, so the tool runs while another process has the table. The
  // bytes are read after open(), which keeps any effect of opening out of the comparison.
  store::Table held(store::employeeTableDef(), shop_ / "Base", clock_);
  held.open();
  const std::string before = readBytes(table());
  ToolResult r = run({"employee", "add", dir(), "Иванов"}, "pass\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_EQ(readBytes(table()), before);
}

TEST_F(EmployeeCommandTest, TerminalAsksTwiceWithoutEcho) {
  {
    ToolProcess p({VP_SETUP_TOOL, "employee", "add", dir(), "Орлова"}, environment(),
                  ToolProcess::Input::Terminal);
    // Wait for each prompt before typing: input sent earlier could reach the terminal while its
    // echo is still on, and the check below would fail by timing alone.
    ASSERT_TRUE(p.waitForError("Пароль: "));
    p.write("Кадр42\n");
    ASSERT_TRUE(p.waitForError("Повторите пароль: "));
    p.write("Кадр42\n");
    ToolResult r = p.finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Searches what the terminal itself displayed, which is where echoed typing would show up.
    EXPECT_EQ(p.terminalOutput().find("Кадр42"), std::string::npos) << "echoed: " << p.terminalOutput();
    EXPECT_TRUE(store::verifyPassword("Кадр42", hashOf("Орлова")));
  }
  // The second run repeats the password with a different last digit, 42 against 43, and must end
  // with no record added.
  ToolProcess p({VP_SETUP_TOOL, "employee", "add", dir(), "Лебедев"}, environment(),
                ToolProcess::Input::Terminal);
  ASSERT_TRUE(p.waitForError("Пароль: "));
  p.write("Кадр42\n");
  ASSERT_TRUE(p.waitForError("Повторите пароль: "));
  p.write("Кадр43\n");
  ToolResult r = p.finish();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("не совпадают"), std::string::npos) << r.err;
  EXPECT_EQ(hashOf("Лебедев"), "");
}

}  // namespace
}  // namespace tools_test
