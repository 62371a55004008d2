// The three tables together: the write-back after every post and the pack at sign-in, on the
// dBASE files and on the database; the files' names, stamps and the OS locks that keep a
// second program out, on the dBASE files alone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "store/dbf/dbf_file.h"
#include "platform/file_stamp.h"
#include "store/store_error.h"
#include "tests/store/shop_fixture.h"

using store::RecordStore;
using testing_support::ShopFixture;

namespace {

class ThreeTables : public pg_test::OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (IsSkipped()) return;
    fx.useEngine(GetParam());
    fx.onEngine(s);
  }
  ShopFixture fx;
  RecordStore s{fx.base(), fx.clock};
};
// The dBASE files themselves.
class ThreeTableFiles : public ThreeTables {};

TEST_P(ThreeTables, APostWritesBackAllOpenTablesAndSkipsClosedOnes) {
  s.openAll();
  s.clients().close();
  int writeBacks = 0;
  s.cassettes().setAfterPost([&] { s.writeBack(); ++writeBacks; });
  fx.addCassettes(s.cassettes(), {{"1", "Брат"}});
  EXPECT_EQ(writeBacks, 1);
  // A plain post through the store's own handler: nothing thrown with a table closed.
  s.employees().append();
  s.employees().setText("FAM", "Кассир");
  EXPECT_NO_THROW(s.employees().post());
  EXPECT_EQ(fx.tableOfItsOwn(store::employeeTableDef())->recordCount(), 1);
}

TEST_P(ThreeTableFiles, TablesAreFoundWhateverTheCaseOfTheirNames) {
  std::filesystem::rename(fx.base() / "cass.DBF", fx.base() / "CASS.DBF");
  EXPECT_NO_THROW(s.openAll());
  EXPECT_EQ(s.cassettes().filePath().filename(), "CASS.DBF");
}

TEST_P(ThreeTables, PackAtSignInRemovesDeletedRecordsAndLeavesTablesShared) {
  s.openAll();
  fx.addCassettes(s.cassettes(), {{"1", "Брат"}, {"2", "Брат 2"}});
  s.cassettes().first();
  s.cassettes().deleteRecord();
  s.cassettes().setOrder("NAME");
  s.cassettes().setFilterText("Mesto='склад'");
  s.cassettes().setFiltered(true);
  s.packAll();
  EXPECT_FALSE(s.cassettes().exclusive());
  EXPECT_TRUE(s.cassettes().isOpen());
  EXPECT_EQ(s.cassettes().order(), "NAME") << "the view outlives the pack";
  EXPECT_EQ(s.cassettes().recordCount(), 1);
  EXPECT_EQ(fx.tableOfItsOwn(store::cassetteTableDef())->recordCount(), 1);
  if (fx.onDatabase()) {
    EXPECT_EQ(fx.database().value("SELECT count(*) FROM cass"), "1");
    return;
  }
  EXPECT_EQ(store::DbfFile::open(fx.base() / "cass.DBF", store::DbfFile::Mode::Shared)->recordCount(), 1u);
  // Shared now: a second reader is welcome.
  EXPECT_NO_THROW(store::DbfFile::open(fx.base() / "client.DBF", store::DbfFile::Mode::Shared));
}

// Most sign-ins find nothing deleted: the pack then leaves every file as it was, not a byte
// or a time of it changed, and the tables opened again are the ones it found.
TEST_P(ThreeTableFiles, PackWithNothingDeletedWritesNothing) {
  s.openAll();
  fx.addCassettes(s.cassettes(), {{"1", "Брат"}, {"2", "Брат 2"}});
  s.closeAll();
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(fx.base())) files.push_back(e.path());
  std::vector<std::optional<platform::FileStamp>> before;
  for (const auto& f : files) before.push_back(platform::stampOf(f));
  s.packAll();
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(platform::stampOf(files[i]), before[i]) << files[i];
  EXPECT_EQ(fx.codes(s.cassettes()), (std::vector<std::string>{"1", "2"}));
}

// Another program (another counter) may write a table we hold shared: the records we held are
// not taken again when the table opens next, though the file's size stayed the same.
TEST_P(ThreeTables, ATableAnotherProgramWroteWhileWeHeldItIsReadAgainAtTheNextOpening) {
  s.openAll();
  fx.addCassettes(s.cassettes(), {{"1", "Брат"}});
  if (fx.onDatabase()) {
    std::unique_ptr<store::Table> other = fx.tableOfItsOwn(store::cassetteTableDef());
    other->first();
    other->edit();
    other->setText("NAME", "Svat");
    other->post();
  } else {
    auto other = store::DbfFile::open(fx.base() / "cass.DBF", store::DbfFile::Mode::Shared);
    std::string r(other->recordBytes(0));
    r.replace(1 + other->fields()[1].offset, 4, "Svat");
    other->writeRecord(0, r, store::Date{2026, 12, 21});
  }
  s.cassettes().close();
  s.cassettes().open();
  EXPECT_EQ(s.cassettes().text("NAME"), "Svat");
}

// The sign-in's progress dialog hears the pack within each table, not only between them.
TEST_P(ThreeTables, PackAtSignInTellsItsProgressWithinEachTable) {
  s.openAll();
  fx.addCassettes(s.cassettes(), {{"1", "Брат"}, {"2", "Брат 2"}});
  s.cassettes().first();
  s.cassettes().deleteRecord();
  std::vector<std::pair<int, int>> heard;
  s.packAll([&](int done, int total) { heard.emplace_back(done, total); });
  ASSERT_GT(heard.size(), 6u);
  for (size_t i = 1; i < heard.size(); ++i) {
    EXPECT_LE(heard[i - 1].first, heard[i].first) << i;
    EXPECT_EQ(heard[i].second, heard[0].second);
  }
  EXPECT_EQ(heard.back().first, heard.back().second);
}

// (On the database a second counter's pack waits for the first's instead.)
TEST_P(ThreeTableFiles, ASecondProgramHoldingATableStopsThePack) {
  RecordStore& first = s;
  first.openAll();
  RecordStore second(fx.base(), fx.clock);
  try {
    second.packAll();
    FAIL() << "the pack went ahead while another program held the tables";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("занята другой программой"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(second.cassettes().exclusive());
  EXPECT_FALSE(second.cassettes().isOpen());
  // And while we hold a table alone, nobody else can open it.
  first.closeAll();
  first.cassettes().setExclusive(true);
  first.cassettes().open();
  EXPECT_THROW(second.cassettes().open(), store::StoreError);
}

VP_ON_BOTH_ENGINES(ThreeTables);
VP_ON_DBASE_ONLY(ThreeTableFiles);

}  // namespace
