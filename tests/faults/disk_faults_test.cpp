// A full disk (a file size limit in a child) and folders or files the program may not write:
// each refused write is a Russian StoreError and leaves nothing half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "store/dbf/dbf_file.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using peers::Row;

// Makes real write failures happen in a forked child and checks in the parent what is left on
// disk. makeTable() prepares the file; the child then limits its file size or becomes nobody,
// tries the write and sends the error text back with an exit code. The parent compares bytes,
// records and folder entries. Keeping the limit and the lost rights in the child leaves the parent
// free to inspect and restore everything.
const store::TableDef& diskDef() {
  static const store::TableDef def{"disk.DBF",
                                   {{"KEY", store::FieldType::Character, 6, 0},
                                    {"NAME", store::FieldType::Character, 30, 0},
                                    {"SUMMA", store::FieldType::Numeric, 10, 2}},
                                   {{"INDKEY", "KEY"}},
                                   "",
                                   true};
  return def;
}

// Values in the form dbfread returns them; shopRow() turns them into the store's form. For i = 7
// they are K10007, Кассета №7 and 7.5. Starting at 10000 keeps each key exactly six characters
// wide up to i = 89999.
Row rowOf(int i) {
  return {{"KEY", "K" + std::to_string(10000 + i)}, {"NAME", "Кассета №" + std::to_string(i)},
          {"SUMMA", std::to_string(i) + ".5"}};
}

// When a step throws, the table is left in the middle of the append, and the caller must cancel
// before going on.
void appendRow(store::Table& t, int i) {
  t.append();
  for (auto& [name, text] : peers::shopRow(rowOf(i), diskDef().fields)) t.setText(name, text);
  t.post();
}

// Sorted because directory_iterator promises no order.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Limits the whole process, so call it only in a child. Without the ignored signal, the default
// action would kill the child before it could report. The hard limit is lowered too, so an
// unprivileged process cannot raise it again.
void limitFileSize(size_t bytes) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  rlimit limit{rlim_t(bytes), rlim_t(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

class DiskFaults : public ::testing::Test {
 protected:
  // A table of `count` records, every second one deleted when `deleteHalf`.
  fs::path makeTable(int count, bool deleteHalf) {
    store::DbfFile::create(dir / "disk.DBF", diskDef().fields, store::Date{2024, 3, 15});
    store::Table t(diskDef(), dir.path(), clock);
    t.open();
    for (int i = 0; i < count; ++i) {
      appendRow(t, i);
      // Deletes the record just posted, which is still the current one. Odd numbers go: of 20
      // records, 0, 2, ... 18 stay.
      if (deleteHalf && i % 2) t.deleteRecord();
    }
    t.close();
    return dir / "disk.DBF";
  }

  testing_support::TempDir dir;
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

TEST_F(DiskFaults, FullDiskRefusesTheAppendAndKeepsEveryCompletedPost) {
  const fs::path file = makeTable(0, false);
  const size_t headerLength = fixture::shapeOf(testing_support::readBytes(file)).headerLength;
  // One byte for the deletion flag, then the three field widths: 47 in all.
  const size_t recordLength = 1 + 6 + 30 + 10;
  // Room for ten records and half of the eleventh.
  const size_t limit = headerLength + 10 * recordLength + recordLength / 2;

  faults::ChildResult child = faults::runInChild([&](std::string& message) {
    limitFileSize(limit);
    store::Table t(diskDef(), dir.path(), clock);
    t.open();
    int posted = 0;
    try {
      // `posted` grows only after appendRow() returns, so it counts completed posts. The limit
      // leaves 10 * 47 + 23 = 493 bytes after the header, so the append with i = 10 must be the
      // one that fails.
      for (; posted < 100; ++posted) appendRow(t, posted);
      message = "no error at the file size limit";
      return 1;
    } catch (const store::StoreError& e) {
      message = e.what();
    }
    if (posted != 10) return 2;
    // The cashier cancels and goes on: a change in place still fits.
    t.cancel();
    // Record 0 lies wholly below the limit, so rewriting it needs no growth. The parent expects
    // the new name in that row.
    t.first();
    t.edit();
    t.setText("NAME", "После сбоя");
    t.post();
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_TRUE(faults::hasCyrillic(child.message)) << child.message;

  const fixture::FileShape shape = fixture::shapeOf(testing_support::readBytes(file));
  EXPECT_EQ(shape.count, 10u);
  EXPECT_TRUE(shape.wholeRecords);
  EXPECT_TRUE(shape.cleanEnd) << "the cut-off record must not stay for other readers to find";
  std::vector<Row> expected;
  for (int i = 0; i < 10; ++i) expected.push_back(rowOf(i));
  expected[0]["NAME"] = "После сбоя";
  store::Table t(diskDef(), dir.path(), clock);
  t.open();
  std::vector<Row> shop;
  for (const Row& r : expected) shop.push_back(peers::shopRow(r, diskDef().fields));
  EXPECT_EQ(peers::tableRows(t), shop);
  t.close();
  auto view = peers::readWithPeer(peers::Reader::Dbfread, file);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->live, expected);
}

TEST_F(DiskFaults, PackThatCannotWriteTheNewFileLeavesTheOldTableAndNoTemporaryFile) {
  const fs::path file = makeTable(20, true);
  const std::string before = testing_support::readBytes(file);
  const size_t headerLength = fixture::shapeOf(before).headerLength;

  faults::ChildResult child = faults::runInChild([&](std::string& message) {
    // The old file, with 20 records, is already longer than this. The limit does not shorten it or
    // stop reads; it only refuses writes past that point, which the new file needs for its ten
    // records.
    limitFileSize(headerLength + 2 * (1 + 6 + 30 + 10));  // the header and two of the ten kept
    store::Table t(diskDef(), dir.path(), clock);
    t.setExclusive(true);
    t.open();
    try {
      t.pack();
      message = "pack succeeded past the file size limit";
      return 1;
    } catch (const store::StoreError& e) {
      message = e.what();
    }
    return 0;
  });
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_TRUE(faults::hasCyrillic(child.message)) << child.message;
  EXPECT_EQ(testing_support::readBytes(file), before);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.DBF"});
  store::Table t(diskDef(), dir.path(), clock);
  t.open();
  // Counts live records only: the file still holds all 20, ten of them marked deleted.
  EXPECT_EQ(t.recordCount(), 10);
}

// What the program tries in a folder or on a file it may not write.
enum class Attempt { EditAndPost, AppendAndPost, Delete, Pack };

struct PermissionCase {
  const char* name;
  fs::perms folder;
  fs::perms file;
  Attempt attempt;
  friend void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }
};

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
// Execute permission on a folder lets nobody reach the file inside it; without it even reading
// would fail, and the test would prove nothing about writing.
constexpr fs::perms kReadOnlyFolder = kReadOnly | fs::perms::owner_exec | fs::perms::group_exec |
                                      fs::perms::others_exec;
constexpr fs::perms kOpenFolder = fs::perms::all;
constexpr fs::perms kOpenFile = kReadOnly | fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write;

// The pack cases differ in what forbids the write. In a read-only folder no new file can be
// created, though the table itself is writable. In an open folder POSIX would let a rename replace
// a read-only file, so there the store itself has to respect the file's rights.
const PermissionCase kPermissionCases[] = {
    {"ReadOnlyFileEdit", kOpenFolder, kReadOnly, Attempt::EditAndPost},
    {"ReadOnlyFileAppend", kOpenFolder, kReadOnly, Attempt::AppendAndPost},
    {"ReadOnlyFileDelete", kOpenFolder, kReadOnly, Attempt::Delete},
    {"ReadOnlyFilePack", kOpenFolder, kReadOnly, Attempt::Pack},
    {"ReadOnlyFolderPack", kReadOnlyFolder, kOpenFile, Attempt::Pack},
    {"ReadOnlyFolderAndFileEdit", kReadOnlyFolder, kReadOnly, Attempt::EditAndPost},
};

class NoWriteRights : public DiskFaults, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(NoWriteRights, RefusesWithAStoreErrorAndChangesNothing) {
  const PermissionCase& c = GetParam();
  // Built before the rights are taken away. Record 0 is live, so the edit and delete attempts have
  // something to work on.
  const fs::path file = makeTable(4, true);
  const std::string before = testing_support::readBytes(file);
  fs::permissions(file, c.file);
  fs::permissions(dir.path(), c.folder);

  // Nobody must at least be able to read the file; otherwise the child exits with 4 and the exit
  // code check fails, instead of a refusal being credited to the store.
  faults::ChildResult child = faults::runAsNobody(file, R_OK, [&](std::string& message) {
    try {
      store::Table t(diskDef(), dir.path(), clock);
      t.setExclusive(c.attempt == Attempt::Pack);
      t.open();  // may refuse already
      switch (c.attempt) {
        case Attempt::EditAndPost:
          t.edit();
          t.setText("NAME", "Не записать");
          t.post();
          break;
        case Attempt::AppendAndPost:
          appendRow(t, 99);
          break;
        case Attempt::Delete:
          t.deleteRecord();
          break;
        case Attempt::Pack:
          t.pack();
          break;
      }
      message = "the write was not refused";
      return 1;
    } catch (const store::StoreError& e) {
      message = e.what();
      return 0;
    }
  });
  // Must come before the ASSERT, which leaves the test on failure: removing entries from the
  // folder needs the owner's write permission back.
  fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_TRUE(faults::hasCyrillic(child.message)) << child.message;
  EXPECT_EQ(testing_support::readBytes(file), before);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"disk.DBF"});
}

INSTANTIATE_TEST_SUITE_P(Rights, NoWriteRights, ::testing::ValuesIn(kPermissionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
