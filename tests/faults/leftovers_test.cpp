// A program killed while it packs a table or rewrites its index file leaves the temporary file
// behind. The next exclusive opening of that table removes it, and nothing else: not another
// table's, not a file merely named alike, not one that another program is writing right now.
// The kill is a file size limit whose signal is left to end the child in the middle of the
// write chosen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "store/dbf/dbf_file.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

const store::TableDef& cassDef() {
  static const store::TableDef def{"cass.DBF",
                                   {{"BARCODE", store::FieldType::Character, 10, 0},
                                    {"NAME", store::FieldType::Character, 40, 0}},
                                   {{"INDBARCODE", "BARCODE"}, {"INDNAME", "NAME"}},
                                   "",
                                   true,
                                   true};
  return def;
}

constexpr int kRecords = 300;

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool isIndexTemp(const std::string& name) { return name.rfind(".CASS.MDX.tmp-", 0) == 0 && name.size() > 20; }

class Leftovers : public ::testing::Test {
 protected:
  void SetUp() override {
    store::createTable(cassDef(), dir.path(), store::Date{2026, 3, 15});
    store::Table t(cassDef(), dir.path(), clock);
    t.open();
    for (int i = 0; i < kRecords; ++i) {
      t.append();
      t.setText("BARCODE", std::to_string(100000 + i));
      t.setText("NAME", "Кассета номер " + std::to_string(i));
      t.post();
      if (i % 3 == 0) t.deleteRecord();  // for the pack to remove
    }
    t.close();
  }

  int liveRecords() {
    store::Table t(cassDef(), dir.path(), clock);
    t.open();
    return t.recordCount();
  }

  // Opens the table in the mode given, then closes it.
  void openOnce(bool exclusive) {
    store::Table t(cassDef(), dir.path(), clock);
    t.setExclusive(exclusive);
    t.open();
    t.close();
  }

  testing_support::TempDir dir;
  platform::SettableClock clock{{2026, 3, 15, 10, 30, 0, 0}};
};

struct KillCase {
  const char* name;
  bool exclusive;  // the child packs; otherwise it opens shared, with the index file gone
  // How much of the files it writes may reach the disk, from the table's and index's sizes.
  size_t (*limit)(size_t table, size_t index);
  bool (*isLeftover)(const std::string& name);
  friend void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }
};

const KillCase kKillCases[] = {
    {"InThePack", true, [](size_t table, size_t) { return table / 3; },
     [](const std::string& n) { return n == "cass.DBF.pack"; }},
    // The pack's new table is two thirds of the old one; the index it rebuilds is bigger.
    {"InTheIndexRebuiltAfterThePack", true, [](size_t table, size_t) { return table; }, isIndexTemp},
    {"InTheIndexRebuiltAtOpening", false, [](size_t, size_t index) { return index / 2; }, isIndexTemp},
};

class KilledWhileRewriting : public Leftovers, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledWhileRewriting, TheNextExclusiveOpeningSweepsItsOwnLeftoverOnly) {
  const KillCase& c = GetParam();
  const size_t tableSize = fs::file_size(dir / "cass.DBF");
  const size_t indexSize = fs::file_size(dir / "CASS.MDX");
  ASSERT_GT(indexSize, tableSize) << "the index must be the bigger file for the kill to choose it";

  // Named like ours, but another table's, or not of a pattern we write.
  const std::vector<std::string> alike = {
      ".CASS.MDX.tmp-1-2",    ".CASS.MDX.tmp-1-2-3x", "CASS.MDX.tmp-1-2-3", ".CASS2.MDX.tmp-1-2-3",
      ".CLIENT.MDX.tmp-1-2-3", "client.DBF.pack",     "cass.DBF.pack.old",  ".cass.DBF.tmp-1-2-3"};
  for (const std::string& name : alike) writeBytes(dir / name, readBytes(dir / "cass.DBF"));
  const int live = liveRecords();
  if (!c.exclusive) fs::remove(dir / "CASS.MDX");

  faults::ChildResult child = faults::runInChild([&](std::string& message) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);  // ends the child like a kill, in the middle of the write
    const size_t bytes = c.limit(tableSize, indexSize);
    rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    store::Table t(cassDef(), dir.path(), clock);
    t.setExclusive(c.exclusive);
    t.open();
    if (c.exclusive) t.pack();
    message = "the child was not stopped";
    return 1;
  });
  ASSERT_EQ(child.signal, SIGXFSZ) << child.message;

  auto leftovers = [&] {
    std::vector<std::string> found;
    for (const std::string& name : entries(dir.path()))
      if (c.isLeftover(name) && std::find(alike.begin(), alike.end(), name) == alike.end()) found.push_back(name);
    return found;
  };
  ASSERT_EQ(leftovers().size(), 1u) << "the kill left no temporary file";

  openOnce(false);  // a shared opening cannot know who else has the table open
  EXPECT_EQ(leftovers().size(), 1u);
  openOnce(true);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  for (const std::string& name : alike) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(liveRecords(), live);
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledWhileRewriting, ::testing::ValuesIn(kKillCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Files of exactly our names that the sweep cannot prove stale stay, each until it can.
TEST_F(Leftovers, KeepsWhatIsInUseALinkAFolderOrAnotherUsers) {
  struct Case {
    const char* what;
    std::string name;
    std::function<void(const fs::path&)> make;
  };
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  writeBytes(elsewhere / "precious.DBF", readBytes(dir / "cass.DBF"));
  std::vector<Case> cases = {
      {"a link", "cass.DBF.pack", [&](const fs::path& p) { fs::create_symlink(elsewhere / "precious.DBF", p); }},
      {"a folder", ".CASS.MDX.tmp-7-8-9", [](const fs::path& p) { fs::create_directory(p); }},
  };
  if (geteuid() == 0) {
    cases.push_back({"another user's", ".CASS.MDX.tmp-4-5-6", [](const fs::path& p) {
                       writeBytes(p, "x");
                       ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const Case& c : cases) {
    c.make(dir / c.name);
    openOnce(true);
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / c.name))) << c.what;
    fs::remove(dir / c.name);
  }
  EXPECT_EQ(readBytes(elsewhere / "precious.DBF"), readBytes(dir / "cass.DBF"));

  // Being written by another program now: its lock is held.
  const fs::path writing = dir / ".CASS.MDX.tmp-11-22-33";
  writeBytes(writing, "half an index");
  int fd = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  openOnce(true);
  EXPECT_TRUE(fs::exists(writing));
  ::close(fd);  // its writer is gone
  openOnce(true);
  EXPECT_FALSE(fs::exists(writing));
}

}  // namespace
