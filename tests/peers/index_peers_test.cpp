// The production index files of the shop's tables as other programs read and write them:
// Perl's XBase::Index walks every tag and finds the records in each tag's order with their
// keys; Free Pascal's TDbf opens each table with its index and goes through every tag;
// xbase64 walks and checks every tag, changes every indexed field through the index and
// rebuilds the index with the very keys we write; an index file TDbf or xbase64 wrote is read
// by our engine, then taken or rebuilt as ours when the table opens.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/files.h"
#include "store/mdx/mdx_check.h"
#include "store/mdx/mdx_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/index_peers.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_shop.h"

namespace {

namespace fs = std::filesystem;
using peers::TagWalk;
using store::Table;
using store::TableDef;
using testing_support::indexPath;
using testing_support::indexProblems;
using testing_support::ShopFixture;

const TableDef* const kShopTables[] = {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()};

char keyTypeOf(store::FieldType t) {
  switch (t) {
    case store::FieldType::Numeric:
    case store::FieldType::Float: return 'N';
    case store::FieldType::Date: return 'D';
    default: return 'C';
  }
}

// The three tables filled through the store as the windows fill them: Russian text in both
// cases with Ё, the same values many times, blanks, negative and fractional amounts, blank
// dates; then records changed and deleted, so the index files have been changed in place.
class ShopIndexes : public ::testing::Test {
 protected:
  void SetUp() override {
    Table cass(store::cassetteTableDef(), fx.base(), fx.clock);
    cass.open();
    const char* titles[] = {"Брат", "брат 2", "Ёжик в тумане", "ежик", "Аватар", "Zorro", "zorro", "123",
                            "Кин-дза-дза!", "Щ", "Я", "", "Иван Васильевич меняет профессию", "ёлки", "Елки"};
    const char* prices[] = {"15", "-2,5", "0", "", "22,75", "100", "0,01", "9,99"};
    const char* shelves[] = {"новинки", "боевики", "комедии", "мультфильмы", "", "Новинки"};
    const char* studios[] = {"Мосфильм", "СТВ", "Ленфильм", "", "Союзмультфильм"};
    const char* days[] = {"01.03.04", "15.03.24", "31.12.99", "29.02.00", "01.01.50", "21.12.26", "02.01.76", "10.10.10", ""};
    for (int i = 0; i < 500; ++i) {
      cass.append();
      cass.setText("BARCODE", std::to_string(10000 + (i * 7919) % 90000));
      cass.setText("NAME", std::string(titles[i % 15]) + (i % 4 ? "" : " (" + std::to_string(i % 7) + ")"));
      cass.setText("PRICE", prices[i % 8]);
      cass.setText("SROK", std::to_string(i % 4));
      cass.setText("POLKA", shelves[i % 6]);
      cass.setText("STUDIA", studios[i % 5]);
      cass.setText("BRALI", std::to_string((i * 13) % 120));
      cass.setText("POSTUP", days[i % 9]);
      cass.setText("MESTO", i % 3 == 0 ? "склад" : i % 3 == 1 ? "залог" : std::to_string(1000 + i % 40));
      cass.setText("VYDANO", i % 2 ? "" : days[(i / 2) % 9]);
      cass.post();
    }
    cass.setOrder("");
    for (int i = 0; i < 80; ++i) {  // issues, returns, renamings
      cass.gotoRow((i * 37) % cass.recordCount());
      cass.edit();
      cass.setText("MESTO", i % 2 ? "склад" : std::to_string(2000 + i));
      cass.setText("VYDANO", i % 2 ? "" : "21.12.26");
      if (i % 5 == 0) cass.setText("NAME", "Переименована " + std::to_string(i));
      cass.post();
    }
    for (int i = 0; i < 25; ++i) {
      cass.gotoRow((i * 53) % cass.recordCount());
      cass.deleteRecord();
    }
    cass.close();

    Table clients(store::clientTableDef(), fx.base(), fx.clock);
    clients.open();
    const char* surnames[] = {"Иванова", "иванов", "Щукин", "Ёлкина", "Елкин", "Abramov", "", "Яковлев"};
    const char* balances[] = {"-150,5", "0", "", "1234,75", "-0,0001", "99999,9999", "-20"};
    for (int i = 0; i < 60; ++i) {
      clients.append();
      clients.setText("NOMER", std::to_string(1000 + (i * 17) % 97));
      clients.setText("FAMILIA", surnames[i % 8]);
      clients.setText("SKIDKA", std::to_string(i % 4 * 5));
      clients.setText("BALANS", balances[i % 7]);
      clients.post();
    }
    clients.first();
    clients.deleteRecord();
    clients.close();

    Table staff(store::employeeTableDef(), fx.base(), fx.clock);
    staff.open();
    for (const char* name : {"Администратор", "Сидорова", "Яковлев", "администратор", "Ёлкин", "Абрамов"}) {
      staff.append();
      staff.setText("FAM", name);
      staff.post();
    }
    staff.close();
  }

  ShopFixture fx;
};

TEST_F(ShopIndexes, OurOwnCheckerFindsEveryTagExactlyRight) {
  for (const TableDef* def : kShopTables) EXPECT_EQ(indexProblems(fx.base(), *def), std::vector<std::string>{}) << def->fileName;
}

TEST_F(ShopIndexes, XBaseIndexWalksEveryTagAndFindsTheRecordsInTheTagsOrder) {
  if (std::string why = peers::xbaseIndexMissing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    auto table = store::DbfFile::open(fx.base() / def->fileName, store::DbfFile::Mode::Shared);
    auto walked = peers::walkWithXBase(indexPath(fx.base(), *def), "cp1251");
    ASSERT_TRUE(walked);
    std::map<std::string, const TagWalk*> byName;
    for (const TagWalk& t : *walked) byName[t.name] = &t;
    ASSERT_EQ(byName.size(), def->tags.size());
    for (const store::TagDef& tag : def->tags) {
      SCOPED_TRACE(tag.name);
      ASSERT_EQ(byName.count(tag.name), 1u);
      const TagWalk& t = *byName[tag.name];
      int field = table->fieldIndex(tag.field);
      EXPECT_EQ(t.type, keyTypeOf(table->fields()[size_t(field)].type));
      ASSERT_EQ(t.records, peers::expectedOrder(*table, field));
      for (size_t i = 0; i < t.records.size(); ++i)
        ASSERT_EQ(t.values[i], peers::keyText(*table, t.records[i], field)) << "record " << t.records[i];
    }
  }
}

TEST_F(ShopIndexes, TdbfOpensEachTableWithItsIndexAndGoesThroughEveryTag) {
  if (std::string why = peers::freePascalMissing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    auto table = store::DbfFile::open(fx.base() / def->fileName, store::DbfFile::Mode::Shared);
    auto walked = peers::walkWithTdbf(fx.base() / def->fileName, indexPath(fx.base(), *def), fx.dir / "tdbf");
    ASSERT_TRUE(walked);
    ASSERT_EQ(walked->size(), def->tags.size());
    for (size_t i = 0; i < def->tags.size(); ++i) {
      const TagWalk& t = (*walked)[i];
      SCOPED_TRACE(def->tags[i].name);
      EXPECT_EQ(t.name, def->tags[i].name);
      std::vector<uint32_t> expected = peers::expectedOrder(*table, table->fieldIndex(def->tags[i].field));
      EXPECT_EQ(t.records, expected) << "walking the tree";
      EXPECT_EQ(t.browsed, expected) << "browsing the table in the tag's order";
    }
  }
}

// xbase64 walks every tag in its order, and its own check finds every tag sound but one:
// xbase64 takes positive numbers below 0.1 for less than zero (it compares the counts before
// the point first), so it calls INDPRICE, where 0 comes before 0.01 as dBASE orders them, out
// of order.
TEST_F(ShopIndexes, Xbase64WalksEveryTagInItsOrder) {
  if (std::string why = peers::xbase64Missing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    const fs::path file = fx.base() / def->fileName;
    auto table = store::DbfFile::open(file, store::DbfFile::Mode::Shared);
    auto walked = peers::walkWithXbase64(file);
    ASSERT_TRUE(walked);
    ASSERT_EQ(walked->tags.size(), def->tags.size());
    for (size_t i = 0; i < def->tags.size(); ++i) {
      EXPECT_EQ(walked->tags[i].name, def->tags[i].name);
      EXPECT_EQ(walked->check[def->tags[i].name], def->tags[i].name == "INDPRICE" ? -601 : 0) << def->tags[i].name;
      EXPECT_EQ(walked->tags[i].records, peers::expectedOrder(*table, table->fieldIndex(def->tags[i].field)))
          << def->tags[i].name;
    }
  }
}

// Each tag's entries of an index file: record number to key bytes.
std::vector<std::map<uint32_t, std::string>> keysByRecord(const store::mdx::MdxFile& index) {
  std::vector<std::map<uint32_t, std::string>> tags;
  for (size_t t = 0; t < index.tags().size(); ++t) {
    tags.emplace_back();
    const size_t length = index.tags()[t].keyLength();
    index.forEachEntry(t, [&](uint32_t record, const char* key) { tags.back()[record] = std::string(key, length); });
  }
  return tags;
}

// xbase64 keys every field as dBASE does; where it makes the same keys, the numbers of every
// shape (negative, below 1, round, blank) and the dates (blank too) are written as dBASE
// writes them.
TEST_F(ShopIndexes, Xbase64RebuildsEveryTagWithTheKeysWeWrite) {
  if (std::string why = peers::xbase64Missing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    const fs::path index = indexPath(fx.base(), *def);
    auto ours = store::mdx::MdxFile::parse(testing_support::readBytes(index));
    ASSERT_TRUE(peers::reindexWithXbase64(fx.base() / def->fileName));
    auto theirs = store::mdx::MdxFile::parse(testing_support::readBytes(index));
    auto expected = keysByRecord(*ours), seen = keysByRecord(*theirs);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t t = 0; t < seen.size(); ++t) {
      SCOPED_TRACE(def->tags[t].name);
      EXPECT_EQ(seen[t].size(), expected[t].size());
      for (const auto& [record, key] : expected[t])
        EXPECT_EQ(seen[t][record], key) << "record " << record;
    }
  }
}

// A table TDbf wrote with its index: codes, names, a price and a count, a record deleted
// after it was added, a blank date. The prices are ones TDbf keys exactly: it keys a number
// through a double (99.99 becomes 99.98999999999999) and puts 0.01 before 0.
const std::vector<std::string> kTdbfRows = {
    "0\tK07\tDELTA\t12.5\t3\t20240301", "0\tA01\tALPHA\t-3\t0\t",        "0\tE05\tECHO\t0\t-2\t19991231",
    "1\tB02\tALPHA\t7.25\t10\t20000229", "0\tC03\tBRAVO\t100\t3\t20240315", "0\tJ10\tCHARLIE\t-0.5\t7\t",
    "0\tD04\tALPHA\t12.5\t-2\t20500101", "0\tL12\tFOXTROT\t0.75\t3\t20240301", "0\tF06\tBRAVO\t99.5\t0\t"};

const TableDef& tdbfDef() {
  static const TableDef def{"tdbf.dbf",
                            {},
                            {{"INDCODE", "CODE"}, {"INDNAME", "NAME"}, {"INDPRICE", "PRICE"}, {"INDQTY", "QTY"}},
                            "",
                            false,
                            true};
  return def;
}

TEST(TdbfIndex, AnIndexFileTdbfWroteIsReadByOurEngineAndRebuiltAsOursWhenTheTableOpens) {
  if (std::string why = peers::freePascalMissing(); !why.empty()) GTEST_SKIP() << why;
  testing_support::TempDir dir;
  peers::writeWithTdbf(dir.path(), kTdbfRows);
  const fs::path index = dir / "tdbf.mdx";
  ASSERT_TRUE(fs::exists(index));
  const std::string written = testing_support::readBytes(index);
  {
    auto table = store::DbfFile::open(dir / "tdbf.dbf", store::DbfFile::Mode::Shared);
    ASSERT_EQ(table->recordCount(), kTdbfRows.size());
    auto mdx = store::mdx::MdxFile::parse(written);
    store::mdx::CheckRules anyWriter{{}, "", false};
    EXPECT_EQ(store::mdx::checkIndex(*mdx, *table, anyWriter), std::vector<std::string>{});
    ASSERT_EQ(mdx->tags().size(), tdbfDef().tags.size());
    for (size_t t = 0; t < mdx->tags().size(); ++t) {
      SCOPED_TRACE(mdx->tags()[t].name);
      EXPECT_EQ(mdx->tags()[t].name, tdbfDef().tags[t].name);
      std::vector<uint32_t> records;
      mdx->forEachEntry(t, [&](uint32_t record, const char*) { records.push_back(record); });
      EXPECT_EQ(records, peers::expectedOrder(*table, table->fieldIndex(tdbfDef().tags[t].field)));
    }
    // It is a careful file, but not what we write: no links between nodes, no tree of names.
    store::mdx::CheckRules ours{testing_support::indexTags(tdbfDef(), *table), "TDBF", true};
    EXPECT_NE(store::mdx::checkIndex(*mdx, *table, ours), std::vector<std::string>{});
  }
  platform::SettableClock clock({2024, 3, 15, 10, 0, 0, 0});
  Table t(tdbfDef(), dir.path(), clock);
  int notices = 0;
  t.setIndexNoticeHandler([&](const std::string&) { ++notices; });
  t.open();
  t.close();
  EXPECT_EQ(notices, 0);
  EXPECT_NE(testing_support::readBytes(index), written) << "rebuilt";
  EXPECT_FALSE(fs::exists(dir / "TDBF.MDX")) << "the file found is the file rebuilt";
  EXPECT_EQ(indexProblems(dir.path(), tdbfDef()), std::vector<std::string>{});
  auto table = store::DbfFile::open(dir / "tdbf.dbf", store::DbfFile::Mode::Shared);
  auto walked = peers::walkWithTdbf(dir / "tdbf.dbf", index, dir / "tdbf-again");
  ASSERT_TRUE(walked);
  ASSERT_EQ(walked->size(), tdbfDef().tags.size());
  for (size_t i = 0; i < walked->size(); ++i) {
    std::vector<uint32_t> expected = peers::expectedOrder(*table, table->fieldIndex(tdbfDef().tags[i].field));
    EXPECT_EQ((*walked)[i].records, expected) << (*walked)[i].name;
    EXPECT_EQ((*walked)[i].browsed, expected) << (*walked)[i].name;
  }
}

}  // namespace

namespace {

// The demo shop of the setup tool, whose three tables the shop's staff would first meet
// another program on.
class DemoShop : public ::testing::Test {
 protected:
  void SetUp() override {
    setup::fillDemoShop(fx.base(), fx.clock);
    Table staff(store::employeeTableDef(), fx.base(), fx.clock);
    staff.open();
    for (const char* name : {"Администратор", setup::kDemoCashier, "Яковлев"}) {
      staff.append();
      staff.setText("FAM", name);
      staff.post();
    }
    staff.close();
  }

  fs::path file(const TableDef& def) const { return fx.base() / def.fileName; }

  ShopFixture fx;
};

TEST_F(DemoShop, TdbfWalksEveryTagOfTheThreeTablesToTheEndVisitingEachRecordOnce) {
  if (std::string why = peers::freePascalMissing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    for (bool shared : {false, true}) {
      SCOPED_TRACE(def->fileName + (shared ? " shared" : " exclusive"));
      auto table = store::DbfFile::open(file(*def), store::DbfFile::Mode::Shared);
      auto walked = peers::walkWithTdbf(file(*def), indexPath(fx.base(), *def), fx.dir / "tdbf", shared);
      ASSERT_TRUE(walked);
      std::map<std::string, const TagWalk*> byName;
      for (const TagWalk& t : *walked) byName[t.name] = &t;
      for (const store::TagDef& tag : def->tags) {
        int field = table->fieldIndex(tag.field);
        bool date = table->fields()[size_t(field)].type == store::FieldType::Date;
        ASSERT_EQ(byName.count(tag.name), shared && date ? 0u : 1u) << tag.name;
        if (!byName.count(tag.name)) continue;
        std::vector<uint32_t> expected = peers::expectedOrder(*table, field);
        EXPECT_EQ(byName[tag.name]->records, expected) << tag.name << ": walking the tree";
        EXPECT_EQ(byName[tag.name]->browsed, expected) << tag.name << ": browsing the table";
      }
    }
  }
}

TEST_F(DemoShop, Xbase64WalksEveryTagAndItsOwnCheckFindsNothingWrong) {
  if (std::string why = peers::xbase64Missing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    auto table = store::DbfFile::open(file(*def), store::DbfFile::Mode::Shared);
    auto walked = peers::walkWithXbase64(file(*def));
    ASSERT_TRUE(walked);
    ASSERT_EQ(walked->tags.size(), def->tags.size());
    for (size_t i = 0; i < def->tags.size(); ++i) {
      const std::string& name = def->tags[i].name;
      EXPECT_EQ(walked->tags[i].records, peers::expectedOrder(*table, table->fieldIndex(def->tags[i].field))) << name;
      EXPECT_EQ(walked->check[name], 0) << name;
    }
  }
}

// As the shop's day goes through another program: cassettes issued (a blank VYDANO gets a date)
// and returned (it goes blank again), prices and balances up and down, titles and shelves
// renamed, each record from the last to the first, so that every change must find its entry
// among the equal keys before it. Then our store opens the tables the other program left.
TEST_F(DemoShop, Xbase64ChangesEveryIndexedFieldOfEveryRecordAndOurStoreStillOpensTheTables) {
  if (std::string why = peers::xbase64Missing(); !why.empty()) GTEST_SKIP() << why;
  for (const TableDef* def : kShopTables) {
    SCOPED_TRACE(def->fileName);
    uint32_t records = store::DbfFile::open(file(*def), store::DbfFile::Mode::Shared)->recordCount();
    auto edits = peers::editWithXbase64(file(*def));
    ASSERT_TRUE(edits);
    std::set<std::string> fields;
    for (const peers::Xbase64Edit& e : *edits) {
      EXPECT_EQ(e.refused, 0u) << e.field << " " << e.pass << ":" << e.codes;
      EXPECT_EQ(e.changed, records) << e.field << " " << e.pass;
      fields.insert(e.field);
    }
    EXPECT_EQ(fields.size(), def->tags.size() + 1);
    auto walked = peers::walkWithXbase64(file(*def));
    ASSERT_TRUE(walked);
    for (const auto& [tag, rc] : walked->check) EXPECT_EQ(rc, 0) << "after the edits: " << tag;

    const std::string data = testing_support::readBytes(file(*def));
    Table t(*def, fx.base(), fx.clock);
    int notices = 0;
    t.setIndexNoticeHandler([&](const std::string&) { ++notices; });
    t.open();
    EXPECT_EQ(t.recordCount(), int(records));
    t.setOrder("");
    t.first();
    const store::TagDef& text = def->tags.front();  // a text tag: xbase64 put a ~ before every value
    EXPECT_EQ(t.text(text.field).rfind("~", 0), 0u) << t.text(text.field);
    t.close();
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(indexProblems(fx.base(), *def), std::vector<std::string>{});
    std::string after = testing_support::readBytes(file(*def));
    const size_t header = fixture::le16(data, 8);
    EXPECT_EQ(after.substr(header), data.substr(header)) << "the records as xbase64 left them";
  }
}

}  // namespace
