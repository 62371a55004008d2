// The production index files of the shop's tables as other programs read them: Perl's
// XBase::Index walks every tag and finds the records in each tag's order with their keys,
// Free Pascal's TDbf opens each table with its index and goes through every tag; and an index
// file TDbf writes is read by our engine, then rebuilt as ours when the table opens.
#include <gtest/gtest.h>

#include <map>

#include "platform/files.h"
#include "store/mdx_check.h"
#include "store/mdx_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/peers/index_peers.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"
#include "tests/support/temp_dir.h"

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
