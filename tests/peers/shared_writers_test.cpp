// A cassette table held open here while another program writes it: a second copy of our
// store in a forked child, and python3-dbf, which takes no lock at all. After each of our
// appends, edits, deletes and packs nothing of either writer is lost, a post on a record the
// other changed is refused with the other's data shown, and the tags and the index file
// agree with the file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"

namespace {

using store::Table;
using testing_support::indexProblems;
using testing_support::ShopFixture;

enum class Writer { OurStore, PythonDbf };
enum class Step { Append, Edit, Delete, Pack };

struct Case {
  Writer writer;
  Step step;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  const char* writers[] = {"OurStore", "PythonDbf"};
  const char* steps[] = {"Append", "Edit", "Delete", "Pack"};
  return std::string(writers[int(info.param.writer)]) + steps[int(info.param.step)];
}

// Barcode to name of the live cassettes.
using Cassettes = std::map<std::string, std::string>;

class SharedTable : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.addCassettes(t, {{"100", "Брат"}, {"101", "Ёжик"}, {"102", "Аватар"}, {"103", "Zorro"}, {"104", "Кин-дза-дза"}});
    expected = {{"100", "Брат"}, {"101", "Ёжик"}, {"102", "Аватар"}, {"103", "Zorro"}, {"104", "Кин-дза-дза"}};
  }

  std::filesystem::path tablePath() const { return fx.base() / "cass.DBF"; }

  // The other program edits the cassette that is record `record` and appends one (none with
  // an empty code).
  void otherWrites(Writer writer, uint32_t record, const std::string& name, const std::string& newCode = {},
                   const std::string& newName = {}) {
    if (writer == Writer::PythonDbf) {
      std::vector<peers::Row> appends;
      if (!newCode.empty()) appends.push_back({{"BARCODE", newCode}, {"NAME", newName}, {"MESTO", store::kOnShelf}});
      peers::changeWithPythonDbf(tablePath(), {{record, {{"NAME", name}}}}, appends);
      return;
    }
    faults::ChildResult r = faults::runInChild([&](std::string& message) {
      Table other(store::cassetteTableDef(), fx.base(), fx.clock);
      other.open();
      other.setOrder("");
      if (!other.gotoRow(int(record))) {
        message = "no record " + std::to_string(record);
        return 1;
      }
      other.edit();
      other.setText("NAME", name);
      other.post();
      if (newCode.empty()) return 0;
      other.append();
      other.setText("BARCODE", newCode);
      other.setText("NAME", newName);
      other.setText("MESTO", store::kOnShelf);
      other.post();
      other.close();
      return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.message;
  }

  // The table as python3-dbf reads it, our view through the tag of BARCODE, a seek of every
  // cassette, and the index file, all against `expected`.
  void expectAgreement() {
    auto peer = peers::readWithPeer(peers::Reader::PythonDbf, tablePath());
    ASSERT_TRUE(peer);
    Cassettes onDisk;
    for (const peers::Row& row : peer->live) onDisk[row.at("BARCODE")] = row.at("NAME");
    EXPECT_EQ(onDisk, expected) << "the file";
    t.open();
    t.setOrder("BARCODE");
    t.setFiltered(false);
    std::vector<std::string> codes;
    for (const auto& [code, name] : expected) codes.push_back(code);
    EXPECT_EQ(fx.codes(t), codes) << "our tag's order";
    for (const auto& [code, name] : expected) {
      ASSERT_TRUE(t.locate("BARCODE", code)) << code;
      EXPECT_EQ(t.text("NAME"), name) << code;
    }
    if (t.exclusive()) {  // the index check reads the table as a second opener
      t.close();
      t.setExclusive(false);
      t.open();
    }
    EXPECT_EQ(indexProblems(fx.base(), store::cassetteTableDef()), std::vector<std::string>{});
  }

  ShopFixture fx;
  Table t{store::cassetteTableDef(), fx.base(), fx.clock};
  Cassettes expected;
};

class SharedTableStep : public SharedTable, public ::testing::WithParamInterface<Case> {};

TEST_P(SharedTableStep, NothingOfEitherWriterIsLost) {
  const Case c = GetParam();
  t.setOrder("NAME");
  t.first();
  if (c.step == Step::Pack) {
    ASSERT_TRUE(t.locate("BARCODE", "104"));
    t.deleteRecord();
    expected.erase("104");
    // python3-dbf takes no lock, so it writes even a table we hold alone.
    if (c.writer == Writer::PythonDbf) {
      t.close();
      t.setExclusive(true);
      t.open();
    }
  }
  otherWrites(c.writer, 1, "Ёжик в тумане", "200", "Доставка");
  expected["101"] = "Ёжик в тумане";
  expected["200"] = "Доставка";
  switch (c.step) {
    case Step::Append:
      t.append();
      t.setText("BARCODE", "300");
      t.setText("NAME", "Наша");
      t.post();
      expected["300"] = "Наша";
      EXPECT_EQ(t.text("BARCODE"), "300");
      break;
    case Step::Edit:
      ASSERT_TRUE(t.locate("BARCODE", "103"));
      t.edit();
      t.setText("NAME", "Зорро");
      t.post();
      expected["103"] = "Зорро";
      break;
    case Step::Delete:
      ASSERT_TRUE(t.locate("BARCODE", "102"));
      t.deleteRecord();
      expected.erase("102");
      break;
    case Step::Pack:
      if (!t.exclusive()) {
        t.close();
        t.setExclusive(true);
        t.open();
      }
      t.pack();
      break;
  }
  expectAgreement();
  // And the other writes once more over what we wrote: still nothing lost.
  otherWrites(c.writer, 0, "Брат 2", "201", "Вторая доставка");
  expected["100"] = "Брат 2";
  expected["201"] = "Вторая доставка";
  expectAgreement();
}

INSTANTIATE_TEST_SUITE_P(
    Writers, SharedTableStep,
    ::testing::Values(Case{Writer::OurStore, Step::Append}, Case{Writer::OurStore, Step::Edit},
                      Case{Writer::OurStore, Step::Delete}, Case{Writer::OurStore, Step::Pack},
                      Case{Writer::PythonDbf, Step::Append}, Case{Writer::PythonDbf, Step::Edit},
                      Case{Writer::PythonDbf, Step::Delete}, Case{Writer::PythonDbf, Step::Pack}),
    caseName);

class SharedTableWriter : public SharedTable, public ::testing::WithParamInterface<Writer> {};

// The cashier edits a cassette the other program changes meanwhile: the post is refused with
// a message, the other's data is shown and stays on the disk; a delete likewise.
TEST_P(SharedTableWriter, APostOnARecordChangedElsewhereIsRefused) {
  ASSERT_TRUE(t.locate("BARCODE", "102"));
  t.edit();
  t.setText("NAME", "Наша правка");
  otherWrites(GetParam(), 2, "Их правка", "200", "Доставка");
  expected["102"] = "Их правка";
  expected["200"] = "Доставка";
  try {
    t.post();
    ADD_FAILURE() << "the post overwrote the other program's edit";
  } catch (const store::StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("изменила другая программа"), std::string::npos) << e.what();
  }
  EXPECT_EQ(t.state(), store::EditState::Browse);
  EXPECT_EQ(t.text("BARCODE"), "102");
  EXPECT_EQ(t.text("NAME"), "Их правка");
  expectAgreement();

  ASSERT_TRUE(t.locate("BARCODE", "103"));
  otherWrites(GetParam(), 3, "Зорро", "201", "Вторая доставка");
  expected["103"] = "Зорро";
  expected["201"] = "Вторая доставка";
  EXPECT_THROW(t.deleteRecord(), store::StoreError);
  EXPECT_EQ(t.text("NAME"), "Зорро");
  expectAgreement();
}

// A window reads a cassette, shows the table again (taking the other's edit in), then edits
// the cassette with what it read: refused, as the values came from the record of before. Read
// again after the showing, the same edit goes through.
TEST_P(SharedTableWriter, AnEditOfValuesReadBeforeTheOthersChangeIsRefused) {
  ASSERT_TRUE(t.locate("BARCODE", "102"));
  const std::string read = t.text("NAME");
  otherWrites(GetParam(), 2, "Их правка", "200", "Доставка");
  t.open();
  ASSERT_TRUE(t.locate("BARCODE", "102"));
  t.edit();
  t.setText("NAME", read + ", наша");
  EXPECT_THROW(t.post(), store::StoreError);
  EXPECT_EQ(t.text("NAME"), "Их правка");
  // Likewise when the window closed the table meanwhile, before or after the other's write.
  for (bool closedFirst : {false, true}) {
    const std::string again = t.text("NAME");
    if (closedFirst) t.close();
    otherWrites(GetParam(), 2, again + "!", closedFirst ? "202" : "201", "Доставка");
    t.close();
    t.open();
    ASSERT_TRUE(t.gotoBookmark(store::Bookmark{2}));
    t.edit();
    t.setText("NAME", again + ", наша");
    EXPECT_THROW(t.post(), store::StoreError) << (closedFirst ? "closed first" : "closed after");
    EXPECT_EQ(t.text("NAME"), again + "!");
  }
  expected["201"] = "Доставка";
  expected["202"] = "Доставка";
  t.edit();
  t.setText("NAME", t.text("NAME") + ", наша");
  t.post();
  expected["102"] = "Их правка!!, наша";
  expected["200"] = "Доставка";
  expectAgreement();
}

// A batch of posts with their syncs held (the recount's) looks only at the header and its own
// records as it goes: a record the other changed is still refused, and the end of the batch
// takes the rest of the other's writes in.
TEST_P(SharedTableWriter, ABatchOfPostsKeepsTheOthersWritesToo) {
  auto rename = [&](const std::string& code, const std::string& name) {
    ASSERT_TRUE(t.locate("BARCODE", code));
    t.edit();
    t.setText("NAME", name);
    t.post();
  };
  t.holdSyncs(true);
  rename("100", "Брат, пакет");
  ASSERT_TRUE(t.locate("BARCODE", "103"));
  t.edit();
  t.setText("NAME", "Наша");
  otherWrites(GetParam(), 3, "Зорро");
  EXPECT_THROW(t.post(), store::StoreError);
  rename("101", "Ёжик, пакет");
  otherWrites(GetParam(), 4, "Кин-дза-дза!");  // no record count changes: seen at the end
  rename("102", "Аватар, пакет");
  t.holdSyncs(false);
  expected["100"] = "Брат, пакет";
  expected["101"] = "Ёжик, пакет";
  expected["102"] = "Аватар, пакет";
  expected["103"] = "Зорро";
  expected["104"] = "Кин-дза-дза!";
  expectAgreement();
}

// A window that shows the table again sees the other's records without any write of ours.
TEST_P(SharedTableWriter, AShownTableTakesTheOtherProgramsRecordsIn) {
  t.setOrder("BARCODE");
  t.setFilterText("Mesto='склад'");
  t.setFiltered(true);
  const int before = t.recordCount();
  otherWrites(GetParam(), 0, "Брат 2", "099", "Доставка");
  t.open();
  EXPECT_EQ(t.recordCount(), before + 1);
  t.first();
  EXPECT_EQ(t.text("BARCODE"), "099") << "the new cassette takes its place in the order";
  ASSERT_TRUE(t.locate("BARCODE", "100"));
  EXPECT_EQ(t.text("NAME"), "Брат 2");
}

// A program that writes a new table and renames it over ours: the next write goes to the file
// the name holds now, and its records are kept.
TEST_F(SharedTable, ATableRenamedOverOursIsTakenOnItsNextWrite) {
  const std::filesystem::path copy = fx.base() / "cass-new.DBF";
  std::filesystem::copy_file(tablePath(), copy);
  peers::changeWithPythonDbf(copy, {{4, {{"NAME", "Кин-дза-дза!"}}}}, {{{"BARCODE", "200"}, {"NAME", "Доставка"}}});
  std::filesystem::rename(copy, tablePath());
  expected["104"] = "Кин-дза-дза!";
  expected["200"] = "Доставка";
  t.append();
  t.setText("BARCODE", "300");
  t.setText("NAME", "Наша");
  t.post();
  expected["300"] = "Наша";
  expectAgreement();
}

INSTANTIATE_TEST_SUITE_P(Writers, SharedTableWriter, ::testing::Values(Writer::OurStore, Writer::PythonDbf),
                         [](const auto& info) { return std::string(info.param == Writer::OurStore ? "OurStore" : "PythonDbf"); });

}  // namespace
