// The shop's record builder: the bytes it puts together for the benchmarks' bulk writes are
// the bytes a post through the table writes, and it refuses what the table refuses, in the
// same words.
#include "tools/shop_records.h"

#include <gtest/gtest.h>

#include "store/store_error.h"
#include "tests/store/shop_fixture.h"

namespace {

using setup::CassetteRecord;
using setup::ClientRecord;

// The builder is handed this day while the table asks shop.clock, so the two must agree wherever a
// record's bytes depend on the day.
const store::Date kToday{2026, 12, 21};

class ShopRecords : public ::testing::Test {
 protected:
  // What a post of each record leaves in the file, record by record.
  template <class Record>
  std::vector<std::string> posted(const store::TableDef& def, const std::vector<Record>& records) {
    {
      store::Table t(def, shop.base(), shop.clock);
      t.open();
      for (const Record& r : records) setup::appendRecord(t, r);
    }
    // The inner block has destroyed the table by now, so these bytes come from what the posts left
    // in the file. Reading starts at record 0: a record already there before the call would make
    // the result longer than what built() gives.
    auto file = store::DbfFile::open(shop.base() / def.fileName, store::DbfFile::Mode::Shared);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < file->recordCount(); ++i) out.emplace_back(file->recordBytes(i));
    return out;
  }
  template <class Record>
  std::vector<std::string> built(const store::TableDef& def, const std::vector<Record>& records) {
    auto file = store::DbfFile::open(shop.base() / def.fileName, store::DbfFile::Mode::Shared);
    // One builder serves the whole list, so a value carried over from one record to the next shows
    // up as a difference. Nothing is appended here, which lets a test call built() and posted() in
    // either order.
    setup::RecordBytes bytes(*file, kToday);
    std::vector<std::string> out;
    for (const Record& r : records) out.push_back(bytes.of(r));
    return out;
  }

  testing_support::ShopFixture shop;
};

TEST_F(ShopRecords, BytesAreWhatAPostWrites) {
  // A3 follows the fully filled A2 on purpose: its blanks would expose anything of A2 left in the
  // builder.
  const std::vector<CassetteRecord> cassettes = {
      {.barcode = "A1", .name = "Брат"},  // the defaults: on the shelf, 10 roubles for a day
      {.barcode = "A2",
       .name = "Ирония судьбы, или С лёгким паром!",
       .price = "12,5",
       .srok = "3",
       .polka = "комедии",
       .studia = "Мосфильм",
       .brali = "117",
       .postup = "01.03.26",
       .mesto = "1001",
       .vydano = setup::dateText({1999, 12, 31})},
      {.barcode = "A3", .price = "", .srok = "", .brali = "", .mesto = ""},  // all blank
  };
  EXPECT_EQ(built(store::cassetteTableDef(), cassettes), posted(store::cassetteTableDef(), cassettes));

  const std::vector<ClientRecord> clients = {
      {.nomer = "1001", .familia = "Петрова", .name = "Анна"},
      {.nomer = "1002",
       .familia = "Соловьёв",
       .name = "Пётр",
       .otchestvo = "Ильич",
       .skidka = "15",
       .seria = "45 01",
       .pasport = "123456",
       .dataPasp = "01.02.03",
       .kemVydan = "ОВД района Хамовники г. Москвы",
       .adres = "ул. Ленина, д. 1, кв. 2",
       .telefon = "123-45-67",
       .kasset = "3",
       .balans = "-12,5",
       .summnakop = "1234,75",
       .kassnakop = "60"},
  };
  EXPECT_EQ(built(store::clientTableDef(), clients), posted(store::clientTableDef(), clients));
}

TEST(ShopRecordDates, ReadBackWhateverTheCentury) {
  EXPECT_EQ(setup::dateText({1999, 12, 31}), "31.12.1999");
  EXPECT_EQ(setup::dateText({2026, 3, 1}), "01.03.2026");
  // The four-digit year is what keeps 1950 from being read as 2050 when the reference year is
  // 2026.
  for (store::Date d : {store::Date{1950, 1, 1}, store::Date{2026, 12, 21}, store::Date{2090, 6, 30}})
    EXPECT_EQ(store::parseShortDate(setup::dateText(d), 2026), d);
}

TEST_F(ShopRecords, RefusesWhatTheTableRefusesInItsWords) {
  // Each record has a single fault, and its barcode names the case when a check fails.
  const std::vector<CassetteRecord> refused = {
      {.barcode = "B1", .name = std::string(41, 'x')},  // wider than NAME
      {.barcode = "B2", .name = "Смайлик 😀"},          // no such character in Windows-1251
      {.barcode = "B3", .price = "десять"},
      {.barcode = "B4", .price = "123456,5"},           // wider than PRICE
      {.barcode = "B5", .price = "1,555"},              // more decimals than PRICE has
      {.barcode = "B6", .postup = "31.02.26"},
  };
  store::Table t(store::cassetteTableDef(), shop.base(), shop.clock);
  t.open();
  auto file = store::DbfFile::open(shop.base() / "cass.DBF", store::DbfFile::Mode::Shared);
  setup::RecordBytes bytes(*file, kToday);
  for (const CassetteRecord& r : refused) {
    std::string byTable, byBuilder;
    try {
      setup::appendRecord(t, r);
    } catch (const store::StoreError& e) {
      byTable = e.what();
    }
    // Drops whatever the refused append left unfinished, so that the next record starts from a
    // table with no edit pending.
    t.cancel();
    try {
      bytes.of(r);
    } catch (const store::StoreError& e) {
      byBuilder = e.what();
    }
    // Both texts stay empty if nothing is thrown, and two empty texts are equal. Without this
    // check a record accepted by both sides would pass the comparison below.
    EXPECT_FALSE(byTable.empty()) << r.barcode;
    EXPECT_EQ(byBuilder, byTable) << r.barcode;
  }
  // A refusal must leave no partial record behind in the table either.
  EXPECT_EQ(t.recordCount(), 0);
  // A field name the table lacks is an error too, not a value silently dropped.
  EXPECT_THROW(bytes.set("NO_FIELD", "1"), store::StoreError);
}

}  // namespace
