// The shop's three tables, created and filled through the record store, as dbfread,
// python3-dbf and GDAL read them: fields, values, Russian text and deleted records.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace {

using peers::Reader;
using peers::Row;
using store::TableDef;
using testing_support::TempDir;

// One record as the peers print it; filled in through setText in the forms the windows type.
struct ShopRecord {
  // Keyed by field name and written in the peers' print form. The same literal is both the input
  // to fill() and the expected result, and rows are compared whole, so a record must list every
  // field of its table, blank ones as "".
  Row fields;
  bool deleted = false;
};

// Holds the definition by reference, so the definition must outlive the case.
struct ShopTableCase {
  const TableDef& def;
  std::vector<ShopRecord> records;
};

// Numbers must be in their shortest form ("12.5", not "12.50"), or a correct reading would compare
// unequal. Each table has one deleted record: the last cassette, but the middle client and
// employee, where the live records on both sides must still come out in file order.
std::vector<ShopTableCase> shopCases() {
  return {
      {store::cassetteTableDef(),
       {{{{"BARCODE", "00001"}, {"NAME", "Брат"}, {"PRICE", "15"}, {"SROK", "3"}, {"POLKA", "новинки"},
          {"STUDIA", "СТВ"}, {"BRALI", "81"}, {"POSTUP", "2004-03-01"}, {"MESTO", "склад"}, {"VYDANO", ""}}},
        {{{"BARCODE", "00002"}, {"NAME", "Ёжик в тумане; «Письмо» №5"}, {"PRICE", "12.5"}, {"SROK", "2"},
          {"POLKA", "мультфильмы"}, {"STUDIA", "Союзмультфильм"}, {"BRALI", "0"}, {"POSTUP", "2024-03-15"},
          {"MESTO", "1001"}, {"VYDANO", "2024-03-14"}}},
        {{{"BARCODE", "00003"}, {"NAME", "Кин-дза-дза!"}, {"PRICE", "22.75"}, {"SROK", "1"}, {"POLKA", "комедии"},
          {"STUDIA", "Мосфильм"}, {"BRALI", "7"}, {"POSTUP", "1999-12-31"}, {"MESTO", "залог"},
          {"VYDANO", "2024-03-10"}},
         true}}},
      {store::clientTableDef(),
       {{{{"NOMER", "1001"}, {"FAMILIA", "Иванова"}, {"NAME", "Мария"}, {"OTCHESTVO", "Петровна"}, {"SKIDKA", "5"},
          {"SERIA", "45 03"}, {"PASPORT", "123456"}, {"DATA_PASP", "1999-05-12"},
          {"KEM_VYDAN", "ОВД «Арбат» г. Москвы"}, {"ADRES", "ул. Ленина, д. 1, кв. 2"}, {"TELEFON", "2345678"},
          {"KASSET", "2"}, {"BALANS", "-150.5"}, {"SUMMNAKOP", "1234.75"}, {"KASSNAKOP", "31"}}},
        {{{"NOMER", "1002"}, {"FAMILIA", "Щукин"}, {"NAME", "Эдуард"}, {"OTCHESTVO", "Юрьевич"}, {"SKIDKA", "0"},
          {"SERIA", "II-ЯБ"}, {"PASPORT", "000001"}, {"DATA_PASP", ""}, {"KEM_VYDAN", ""}, {"ADRES", ""},
          {"TELEFON", ""}, {"KASSET", "0"}, {"BALANS", "-20"}, {"SUMMNAKOP", "0"}, {"KASSNAKOP", "0"}},
         true},
        {{{"NOMER", "1003"}, {"FAMILIA", "Ёлкина"}, {"NAME", "Ася"}, {"OTCHESTVO", ""}, {"SKIDKA", "10"},
          {"SERIA", ""}, {"PASPORT", ""}, {"DATA_PASP", "2024-01-09"}, {"KEM_VYDAN", ""}, {"ADRES", ""},
          {"TELEFON", ""}, {"KASSET", "0"}, {"BALANS", "0.0001"}, {"SUMMNAKOP", "99999.9999"},
          {"KASSNAKOP", "0"}}}}},
      {store::employeeTableDef(),
       {{{{"FAM", "Администратор"}, {"PAROL", "$argon2id$v=19$m=65536,t=2,p=1$c29sdA$aGFzaA"}}},
        {{{"FAM", "Сидорова"}, {"PAROL", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdDI$aGFzaDI"}}, true},
        {{{"FAM", "Яковлев"}, {"PAROL", ""}}}}},
  };
}

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char may hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The parameter is the reader. GoogleTest builds a new fixture for each one, so each reader gets
// newly written tables in its own folder.
class ShopTablesReadByPeer : public ::testing::TestWithParam<Reader> {
 protected:
  // Creates the table and fills it through the table object as the windows do.
  std::filesystem::path fill(const ShopTableCase& c) {
    // The creation date is the same day as the fixture's clock, so the header date expected below
    // does not depend on the day the test runs.
    store::DbfFile::create(dir / c.def.fileName, c.def.fields, store::Date{2024, 3, 15});
    store::Table table(c.def, dir.path(), clock);
    table.open();
    for (const ShopRecord& r : c.records) {
      table.append();
      // shopRow turns the peer forms into typed ones before they are set: "-150.5" becomes
      // "-150,5" and "2004-03-01" becomes "01.03.04".
      for (auto& [name, text] : peers::shopRow(r.fields, c.def.fields)) table.setText(name, text);
      table.post();
      // Deletion follows the post because it acts on the current record, the one just written.
      if (r.deleted) table.deleteRecord();
    }
    // Closed before the path is handed out, so the reader runs on a table no longer held open
    // here.
    table.close();
    return table.filePath();
  }

  TempDir dir;
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

TEST_P(ShopTablesReadByPeer, SeesOurFieldsValuesRussianTextAndDeletions) {
  const Reader reader = GetParam();
  for (const ShopTableCase& c : shopCases()) {
    SCOPED_TRACE(c.def.fileName);
    std::filesystem::path file = fill(c);
    // The language driver tells every reader the code page: none is told it here.
    EXPECT_EQ(fixture::shapeOf(testing_support::readBytes(file)).languageDriver, 0xC9);

    auto view = peers::readWithPeer(reader, file);
    // Fatal, since the view is dereferenced below; a refusal also ends the test for the remaining
    // tables.
    ASSERT_TRUE(view);
    EXPECT_EQ(lower(view->encoding), "cp1251");

    std::vector<peers::PeerField> expectedFields;
    // The cast works because the field type's value is its dBASE letter, as the readers report it.
    // Order counts too, as the vectors are compared element by element.
    for (const store::FieldDef& f : c.def.fields)
      expectedFields.push_back({f.name, char(f.type), f.width, f.decimals});
    EXPECT_EQ(view->fields, expectedFields);

    std::vector<Row> live, deleted;
    // The conditional picks one of the two vectors itself, not a copy, so each keeps file order:
    // for the clients, live gets 1001 and 1003, deleted gets 1002.
    for (const ShopRecord& r : c.records) (r.deleted ? deleted : live).push_back(r.fields);
    EXPECT_EQ(view->live, live);
    // GDAL's list of deleted records stays empty, so comparing it would fail; for GDAL the live
    // rows alone show that the deleted record was left out.
    if (reader != Reader::Gdal) {
      EXPECT_EQ(view->deleted, deleted);
    }
    if (reader == Reader::Dbfread) {
      EXPECT_EQ(view->date, "2024-03-15");
    }
  }
}

// GoogleTest allows only letters, digits and underscores in these names, so the reader that calls
// itself "dbf" is listed as python3_dbf, which also tells it apart from dbfread.
INSTANTIATE_TEST_SUITE_P(Peers, ShopTablesReadByPeer,
                         ::testing::Values(Reader::Dbfread, Reader::PythonDbf, Reader::Gdal),
                         [](const auto& info) { return std::string(peers::readerName(info.param)) == "dbf"
                                                           ? std::string("python3_dbf")
                                                           : std::string(peers::readerName(info.param)); });

}  // namespace
