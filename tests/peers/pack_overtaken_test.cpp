// The sign-in's pack beside a program that ignores our lock: an append that python3-dbf makes
// while the packed copy is written, and one that a program holding the old file makes in the
// moment of the rename, are both in the table the pack leaves, and its index file fits it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "platform/durable_io.h"
#include "store/dbf/dbf_format.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"

namespace {

namespace fs = std::filesystem;

// Runs `atSync` when the pack's copy is flushed and `atRename` once it has taken the table's
// name, each the first time only.
class AtPackSteps : public platform::durable::Watcher {
 public:
  std::function<void()> atSync, atRename;
  AtPackSteps() { platform::durable::setWatcher(this); }
  ~AtPackSteps() override { platform::durable::setWatcher(nullptr); }

  void opened(int fd, const fs::path& path, bool, bool) override { paths_[fd] = path; }
  void synced(int fd) override {
    if (paths_[fd].extension() == ".pack" && atSync) std::exchange(atSync, nullptr)();
  }
  void renamed(const fs::path& from, const fs::path&) override {
    if (from.extension() == ".pack" && atRename) std::exchange(atRename, nullptr)();
  }
  void closed(int fd) override { paths_.erase(fd); }
  void wrote(int, unsigned long long, std::string_view) override {}
  void truncated(int, unsigned long long) override {}
  void linked(const fs::path&, const fs::path&) override {}
  void removed(const fs::path&) override {}
  void madeFolder(const fs::path&) override {}

 private:
  std::map<int, fs::path> paths_;
};

std::set<std::string> liveCodes(const fs::path& table) {
  std::set<std::string> codes;
  auto view = peers::readWithPeer(peers::Reader::Dbfread, table);
  if (view)
    for (const peers::Row& row : view->live) codes.insert(row.at("BARCODE"));
  return codes;
}

// Appends a copy of record 0 with another code, as a program that takes no lock does:
// the record at the end, then the count in the header.
void appendThrough(int fd, const std::string& code) {
  std::string header(32, '\0');
  ASSERT_EQ(::pread(fd, header.data(), header.size(), 0), 32);
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = (count << 8) | uint8_t(header[4 + size_t(i)]);
  const size_t headerLength = uint8_t(header[8]) | size_t(uint8_t(header[9])) << 8;
  const size_t recordLength = uint8_t(header[10]) | size_t(uint8_t(header[11])) << 8;
  std::string record(recordLength, ' ');
  ASSERT_EQ(::pread(fd, record.data(), recordLength, off_t(headerLength)), ssize_t(recordLength));
  record[0] = ' ';
  record.replace(1, 10, (code + std::string(10, ' ')).substr(0, 10));
  record.push_back(char(store::dbf::kEndOfFile));
  ASSERT_EQ(::pwrite(fd, record.data(), record.size(), off_t(headerLength + count * recordLength)),
            ssize_t(record.size()));
  ++count;
  for (int i = 0; i < 4; ++i) header[4 + size_t(i)] = char(count >> (8 * i));
  ASSERT_EQ(::pwrite(fd, header.data() + 4, 4, 4), 4);
}

class PackBesideAnotherWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    store::RecordStore s(fx.base(), fx.clock);
    fx.addCassettes(s.cassettes(), {{"100", "Брат"}, {"101", "Ёжик"}, {"102", "Аватар"}, {"103", "Zorro"}});
    ASSERT_TRUE(s.cassettes().locate("BARCODE", "101"));
    s.cassettes().deleteRecord();
    s.writeBack();
  }
  fs::path table() const { return fx.base() / "cass.DBF"; }
  void expectIndexFits() {
    EXPECT_EQ(testing_support::indexProblems(fx.base(), store::cassetteTableDef()), std::vector<std::string>{});
  }

  testing_support::ShopFixture fx;
};

TEST_F(PackBesideAnotherWriter, AnAppendWhileTheCopyIsWrittenMakesThePackStartOverWithIt) {
  store::RecordStore s(fx.base(), fx.clock);
  s.openAll();
  {
    AtPackSteps steps;
    steps.atSync = [&] {
      peers::changeWithPythonDbf(table(), {}, {{{"BARCODE", "200"}, {"NAME", "Чужая"}, {"MESTO", store::kOnShelf}}});
    };
    s.packAll();
    EXPECT_FALSE(steps.atSync) << "the pack never flushed a copy";
  }
  EXPECT_EQ(liveCodes(table()), (std::set<std::string>{"100", "102", "103", "200"}));
  EXPECT_EQ(s.cassettes().recordCount(), 4);
  s.closeAll();
  expectIndexFits();
}

TEST_F(PackBesideAnotherWriter, AnAppendToTheOldFileInTheMomentOfTheRenameIsCarriedIntoTheNewOne) {
  store::RecordStore s(fx.base(), fx.clock);
  s.openAll();
  int old = -1;
  {
    AtPackSteps steps;
    steps.atSync = [&] { old = ::open(table().c_str(), O_RDWR | O_CLOEXEC); };
    steps.atRename = [&] { appendThrough(old, "300"); };
    s.packAll();
    EXPECT_FALSE(steps.atRename) << "the pack never renamed its copy";
  }
  ::close(old);
  EXPECT_EQ(liveCodes(table()), (std::set<std::string>{"100", "102", "103", "300"}));
  EXPECT_EQ(s.cassettes().recordCount(), 4);
  EXPECT_TRUE(s.cassettes().locate("BARCODE", "300"));
  s.closeAll();
  expectIndexFits();
}

}  // namespace
