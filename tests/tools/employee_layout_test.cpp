// An employee table of the old layout, written by python3-dbf as another shop's program would
// have made it: PAROL ten characters wide with scrambled passwords, a wider FAM, fields of its
// own, a deleted record, a file name in capitals and byte 28 set with no index file. The first
// employee add or passwd widens PAROL in place and keeps everything else.
#include <gtest/gtest.h>

#include <set>

#include "store/password_hash.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/tools/setup_fixture.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using peers::Reader;
using peers::Row;
using testing_support::readBytes;

const char* const kLongName = "Константинопольская";  // 19 letters: wider than our FAM of 15

struct OldEmployee {
  std::string name, password, post, pay, hired;
  bool deleted = false;
};

const std::vector<OldEmployee>& oldEmployees() {
  static const std::vector<OldEmployee> list = {
      {"Администратор", "Adm1n", "директор", "25000.5", "2001-09-01"},
      {kLongName, "kassa1", "кассир", "12000", "2003-02-14"},
      {"Уволенный Пётр", "old", "кассир", "", "", true},
      {"Смирнова Ольга", "ольга", "", "9000.75", ""},
  };
  return list;
}

class OldEmployeeTable : public SetupToolTest {
 protected:
  void SetUp() override {
    fs::create_directories(shop_ / "Base");
    std::vector<std::vector<std::string>> rows;
    for (const OldEmployee& e : oldEmployees())
      rows.push_back({e.deleted ? "1" : "0", e.name, peers::scrambledPassword(e.password), e.post, e.pay, e.hired});
    peers::writeWithPythonDbf(table(), "FAM C(20); PAROL C(10); DOLZHN C(16); OKLAD N(8,2); PRINYAT D", rows);
    std::string bytes = readBytes(table());
    bytes[28] = 1;  // claims an index file that is not there
    testing_support::writeBytes(table(), bytes);
  }

  std::string dir() const { return shop_.string(); }
  fs::path table() const { return shop_ / "Base" / "RABOTNIKI.DBF"; }
  peers::PeerView seen() const {
    auto view = peers::readWithPeer(Reader::PythonDbf, table());
    return view ? *view : peers::PeerView{};
  }
  // What python3-dbf is to see after the password of `name` was set: PAROL wider, that one
  // employee's PAROL a hash (checked, then left out of the comparison), all else as before.
  void expectKeptBut(const peers::PeerView& before, const std::string& name, const std::string& password) {
    peers::PeerView after = seen();
    std::vector<peers::PeerField> fields = before.fields;
    for (peers::PeerField& f : fields)
      if (f.name == "PAROL") f.width = store::kPasswordHashLength + 1;
    EXPECT_EQ(after.fields, fields);
    std::vector<Row> live = before.live;
    for (size_t i = 0; i < live.size() && i < after.live.size(); ++i) {
      if (live[i]["FAM"] != name) continue;
      EXPECT_TRUE(store::verifyPassword(password, after.live[i]["PAROL"])) << name;
      live[i]["PAROL"] = after.live[i]["PAROL"];
    }
    EXPECT_EQ(after.live, live);
    EXPECT_EQ(after.deleted, before.deleted);
    EXPECT_EQ(fixture::shapeOf(readBytes(table())).languageDriver, 0xC9);
    EXPECT_EQ(testing_support::indexProblems(shop_ / "Base", store::employeeTableDef()), std::vector<std::string>{});
  }

  fs::path shop_ = path("shop");
};

TEST_F(OldEmployeeTable, PasswdWidensParolAndKeepsEveryEmployeeFieldAndValue) {
  const peers::PeerView before = seen();
  ASSERT_EQ(before.live.size(), 3u);
  ASSERT_EQ(before.live[0].at("PAROL"), peers::scrambledPassword("Adm1n"));

  ToolResult r = run({"employee", "passwd", dir(), "константинопольская"}, "Новый1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectKeptBut(before, kLongName, "Новый1");
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(shop_ / "Base")) files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"RABOTNIKI.DBF", "RABOTNIKI.MDX"})) << "same name, nothing left beside it";

  // The table is ours now: the next password is set in place.
  peers::PeerView widened = seen();
  r = run({"employee", "passwd", dir(), "Администратор"}, "Adm2n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectKeptBut(widened, "Администратор", "Adm2n");
  r = run({"employee", "list", dir()});
  EXPECT_EQ(r.out, std::string("Администратор\n") + kLongName + "\nСмирнова Ольга\n");
}

TEST_F(OldEmployeeTable, AddWidensParolAndTakesANameAsLongAsTheTablesFam) {
  const peers::PeerView before = seen();
  ToolResult r = run({"employee", "add", dir(), "Петрова-Водкина Анна"}, "Анна77\n");  // 20 letters
  ASSERT_EQ(r.exitCode, 0) << r.err;
  peers::PeerView after = seen();
  ASSERT_EQ(after.live.size(), 4u);
  EXPECT_TRUE(store::verifyPassword("Анна77", after.live[3]["PAROL"]));
  EXPECT_EQ(after.live[3]["DOLZHN"], "");
  after.live.pop_back();
  for (size_t i = 0; i < before.live.size(); ++i) EXPECT_EQ(after.live[i], before.live[i]);
  EXPECT_EQ(after.deleted, before.deleted);
}

TEST_F(OldEmployeeTable, RefusalsLeaveTheOldLayout) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string d = dir();
  const Case cases[] = {
      {{"employee", "passwd", d, "Сидоров"}, "нет в таблице"},
      {{"employee", "passwd", d, "Уволенный Пётр"}, "нет в таблице"},
      {{"employee", "add", d, "смирнова ольга"}, "уже есть"},
      {{"employee", "add", d, "Петрова-Водкина Анна Л"}, "длиннее 20"},
  };
  const peers::PeerView before = seen();
  for (const Case& c : cases) {
    ToolResult r = run(c.args, "pass\n");
    EXPECT_EQ(r.exitCode, 1) << c.args[1] << " " << c.args[3];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    peers::PeerView now = seen();
    EXPECT_EQ(now.fields, before.fields) << c.args[3];
    EXPECT_EQ(now.live, before.live) << c.args[3];
  }
}

// A widening killed halfway (a file size limit stops the new file) leaves the old table whole:
// the new one is written beside it and only renamed over it once it is on the disk.
TEST_F(OldEmployeeTable, AWideningKilledHalfwayLeavesTheOldTableWhole) {
  {
    // Our first opening writes the missing index file; after it the widening is all that writes.
    store::Table t(store::employeeTableDef(), shop_ / "Base", clock_);
    t.open();
  }
  const std::string bytes = readBytes(table());
  ToolResult r = runTool({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", VP_SETUP_TOOL, "employee", "passwd",
                          dir(), "Администратор"},
                         environment(), "Новый1\n");
  EXPECT_EQ(r.exitCode, -1) << "not stopped by the limit: " << r.err;
  EXPECT_EQ(readBytes(table()), bytes);

  const peers::PeerView before = seen();
  r = run({"employee", "passwd", dir(), "Администратор"}, "Новый1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectKeptBut(before, "Администратор", "Новый1");
}

}  // namespace
}  // namespace tools_test
