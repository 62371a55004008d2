// init and the employee commands on a shop in a database: the same checks and hashes as in a
// folder, names with quotes and wildcards taken literally, the hashes kept from other roles.
#include <gtest/gtest.h>

#include "store/password_hash.h"
#include "tests/pg/pg_fixture.h"

namespace pg_test {
namespace {

using tools_test::ToolResult;

// Drives the employee commands through run and then checks their effect two ways: hashOf reads the
// table directly, while list goes back through the tool.
class DatabaseEmployeeTest : public DatabaseTest {
 protected:
  // The name is bound as $1, so a quote in it needs no escaping. The match is exact, so after a
  // change made under another letter case this also shows that the stored spelling stayed.
  std::string hashOf(const std::string& name) { return value("SELECT parol FROM rabotniki WHERE fam = $1", {name}); }
  std::string list() { return run({"employee", "list", uri()}).out; }
};

TEST_F(DatabaseEmployeeTest, InitThenAddChangeRemoveAndList) {
  ToolResult r = run({"init", uri()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, std::string> passwords = tools_test::printedPasswords(r.out);
  ASSERT_EQ(passwords.size(), 1u);
  EXPECT_TRUE(store::verifyPassword(passwords["Администратор"], hashOf("Администратор")));
  EXPECT_EQ(value("SELECT count(*) FROM cass"), "0");
  const platform::DateTime now = platform::systemClock().now();
  // Ten characters of the form 2027-01-02 plus the terminating null.
  char today[11];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", now.year, now.month, now.day);
  EXPECT_EQ(value("SELECT day FROM recount_date"), today);

  r = run({"employee", "add", uri(), "О'Нил %_"}, "Тайна12\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(store::verifyPassword("Тайна12", hashOf("О'Нил %_")));
  // Ten letters, but twenty bytes in UTF-8, and still accepted.
  r = run({"employee", "add", uri(), "Соколова"}, "абвгдеёжзи\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(list(), "Администратор\nО'Нил %_\nСоколова\n");

  r = run({"employee", "passwd", uri(), "соКОЛОВА"}, "Новый1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(store::verifyPassword("Новый1", hashOf("Соколова")));

  r = run({"employee", "remove", uri(), "о'нил %_"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(list(), "Администратор\nСоколова\n");
}

TEST_F(DatabaseEmployeeTest, RefusalsChangeNothing) {
  // Has to run before init, while the database holds no shop yet.
  ToolResult r = run({"employee", "list", uri()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("нет магазина"), std::string::npos) << r.err;
  ASSERT_EQ(run({"init", uri(), "--demo"}).exitCode, 0);
  EXPECT_EQ(value("SELECT count(*) FROM cass"), "300");
  // One string over all employees; ordering by id keeps it comparable between two reads.
  const std::string before = value("SELECT string_agg(fam || parol, ',' ORDER BY id) FROM rabotniki");
  // The 23-character name breaks the limit of 15. As LIKE patterns, "%" and "_мирнова Ольга" would
  // find somebody, so "not in the table" shows they are compared literally.
  struct Case {
    std::vector<std::string> args;
    std::string input, message;
  } cases[] = {
      {{"employee", "add", uri(), "смирнова ольга"}, "пароль\n", "уже есть"},
      {{"employee", "add", uri(), "Очень-очень длинное имя"}, "пароль\n", "длиннее 15"},
      {{"employee", "add", uri(), "Новиков"}, "слишком длинный пароль\n", "Пароль"},
      {{"employee", "passwd", uri(), "%"}, "пароль\n", "нет в таблице"},
      {{"employee", "remove", uri(), "_мирнова Ольга"}, "", "нет в таблице"},
      {{"init", uri()}, "", "уже есть магазин"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    r = run(c.args, c.input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Compared once after the loop, so it covers all the refusals together, the repeated init
  // included.
  EXPECT_EQ(value("SELECT string_agg(fam || parol, ',' ORDER BY id) FROM rabotniki"), before);
}

TEST_F(DatabaseEmployeeTest, TheHashesAreTheProgramRolesAlone) {
  ASSERT_EQ(run({"init", uri()}).exitCode, 0);
  // A superuser passes every privilege check, which would make the "t" below meaningless.
  EXPECT_EQ(value("SELECT usesuper FROM pg_user WHERE usename = current_user"), "f");
  // Here 'public' stands for the grants that every role receives.
  EXPECT_EQ(value("SELECT has_table_privilege('public', 'rabotniki', 'SELECT')"), "f");
  EXPECT_EQ(value("SELECT has_table_privilege(current_user, 'rabotniki', 'SELECT')"), "t");
}

}  // namespace
}  // namespace pg_test
