// Tables written by other programs (GDAL's ogr2ogr, python3-dbf) as the record store reads
// them, whatever the case of their file names, and as those programs read them back after
// the store has written to them.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using peers::Reader;
using peers::Row;
using testing_support::TempDir;

// The order of these fields is also the order of the cells handed to the peer programs, so both
// sides take it from the one table definition.
const auto& cassFields() { return store::cassetteTableDef().fields; }
const auto& clientFields() { return store::clientTableDef().fields; }

// In BARCODE order, the cassette table's own order.
const std::vector<Row> kCassettes = {
    {{"BARCODE", "00001"}, {"NAME", "Брат"}, {"PRICE", "15"}, {"SROK", "3"}, {"POLKA", "новинки"},
     {"STUDIA", "СТВ"}, {"BRALI", "81"}, {"POSTUP", "2004-03-01"}, {"MESTO", "склад"}, {"VYDANO", ""}},
    {{"BARCODE", "00002"}, {"NAME", "Ёжик в тумане; «Письмо» №5"}, {"PRICE", "12.5"}, {"SROK", "2"},
     {"POLKA", "мультфильмы"}, {"STUDIA", "Союзмультфильм"}, {"BRALI", "0"}, {"POSTUP", "2024-03-15"},
     {"MESTO", "1001"}, {"VYDANO", "2024-03-14"}},
    {{"BARCODE", "00003"}, {"NAME", "Кин-дза-дза!"}, {"PRICE", "22.75"}, {"SROK", "1"}, {"POLKA", "комедии"},
     {"STUDIA", "Мосфильм"}, {"BRALI", "7"}, {"POSTUP", "1999-12-31"}, {"MESTO", "залог"},
     {"VYDANO", "2024-03-10"}},
};

// Its code is higher than those in kCassettes, so adding it at the end of the expected rows keeps
// them in BARCODE order.
const Row kNewCassette = {{"BARCODE", "00004"}, {"NAME", "Щит и меч"}, {"PRICE", "9.5"}, {"SROK", "5"},
                          {"POLKA", "военные"}, {"STUDIA", "Мосфильм"}, {"BRALI", "0"},
                          {"POSTUP", "2024-03-15"}, {"MESTO", "склад"}, {"VYDANO", ""}};

// The expected rows are kept in the peers' notation; this turns them into the shop's, for
// comparison with what the store itself reads.
std::vector<Row> shopRows(const std::vector<Row>& rows, const std::vector<store::FieldDef>& fields) {
  std::vector<Row> out;
  for (const Row& r : rows) out.push_back(peers::shopRow(r, fields));
  return out;
}

// The caller must have called edit() or append() before, and must call post() after, since this
// only fills the fields.
void setRow(store::Table& t, const Row& peerRow) {
  for (auto& [name, value] : peers::shopRow(peerRow, t.definition().fields)) t.setText(name, value);
}

// Edits the second record's title and appends a cassette; answers the rows that follow.
std::vector<Row> editAndAppend(store::Table& t, std::vector<Row> rows) {
  // ADD_FAILURE is used because the ASSERT macros cannot leave a function that returns a value.
  // The rows come back unchanged, and the test goes on as failed.
  if (!t.locate("BARCODE", rows[1].at("BARCODE"))) {
    ADD_FAILURE() << "cassette " << rows[1].at("BARCODE") << " not found";
    return rows;
  }
  t.edit();
  // The field is called NAME in the table, so the lower case also checks that names are matched
  // whatever their case.
  t.setText("name", "Ёжик в тумане (реставрация)");
  t.post();
  // The expected rows get the same change by hand, in step with the table, so the caller can
  // compare both the store's and the peer's reading with them.
  rows[1]["NAME"] = "Ёжик в тумане (реставрация)";
  t.append();
  setRow(t, kNewCassette);
  t.post();
  rows.push_back(kNewCassette);
  return rows;
}

struct GdalCase {
  const char* name;
  const char* dbfName;  // the names the files are given after ogr2ogr wrote them (GDAL
                        // itself opens only .dbf or .DBF)
  const char* cpgName;
  // Defined inside the struct as a friend, it is found by argument lookup when a failure is
  // printed.
  friend void PrintTo(const GdalCase& c, std::ostream* os) { *os << c.dbfName; }
};

class GdalTable : public ::testing::TestWithParam<GdalCase> {
 protected:
  TempDir dir;
  // A fixed time keeps what the store takes from the clock the same on every run.
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

TEST_P(GdalTable, IsReadWithItsCpgCodePageAndStaysReadableAfterOurWrites) {
  const GdalCase& c = GetParam();
  std::vector<std::vector<std::string>> rows;
  // The file holds 00003, 00002, 00001, so the comparison with kCassettes passes only if the store
  // puts the rows in order by itself.
  for (auto it = kCassettes.rbegin(); it != kCassettes.rend(); ++it)  // file order differs from BARCODE order
    rows.push_back(peers::cells(*it, cassFields()));
  fs::path out = peers::writeWithGdal(dir.path(), "cass", cassFields(), rows);
  // What ogr2ogr writes with ENCODING=CP1251: language driver 0 and the page in a .cpg.
  ASSERT_TRUE(fs::exists(out / "cass.dbf"));
  ASSERT_EQ(testing_support::readBytes(out / "cass.cpg"), "CP1251");
  // Driver 0 names no code page, which leaves the .cpg file as the source for reading the Cyrillic
  // text.
  ASSERT_EQ(fixture::shapeOf(testing_support::readBytes(out / "cass.dbf")).languageDriver, 0);
  // Both files are renamed before the table is first opened, so the store has to find them by
  // names of another case.
  fs::rename(out / "cass.dbf", out / c.dbfName);
  fs::rename(out / "cass.cpg", out / c.cpgName);

  store::Table t(store::cassetteTableDef(), out, clock);
  t.open();
  // The path must carry the name as it stands on disk, not the spelling in the table definition.
  EXPECT_EQ(t.filePath(), out / c.dbfName);
  EXPECT_EQ(t.recordCount(), 3);
  EXPECT_EQ(peers::tableRows(t), shopRows(kCassettes, cassFields()));

  std::vector<Row> after = editAndAppend(t, kCassettes);
  // The table is closed before another program reads the file, so that the peer sees the finished
  // result.
  t.close();
  // After the append, the counted records must end exactly at the file's end or at the 0x1A mark.
  EXPECT_TRUE(fixture::shapeOf(testing_support::readBytes(out / c.dbfName)).cleanEnd);
  auto view = peers::readWithPeer(Reader::Gdal, out / c.dbfName);
  ASSERT_TRUE(view);
  std::vector<Row> seen = view->live;
  // The peer's rows are sorted here by code, because after is in BARCODE order while the file was
  // written in reverse.
  std::sort(seen.begin(), seen.end(), [](const Row& a, const Row& b) { return a.at("BARCODE") < b.at("BARCODE"); });
  EXPECT_EQ(seen, after);
  // Opening it again checks that the store reads back its own changes from disk, not only that the
  // peer can.
  t.open();
  EXPECT_EQ(peers::tableRows(t), shopRows(after, cassFields()));
}

INSTANTIATE_TEST_SUITE_P(Names, GdalTable,
                         ::testing::Values(GdalCase{"AsWritten", "cass.dbf", "cass.cpg"},
                                           GdalCase{"UpperCase", "CASS.DBF", "CASS.CPG"},
                                           GdalCase{"MixedCase", "Cass.dbf", "Cass.cpg"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PythonDbfTable, IsReadWithoutItsDeletedRecordsAndStaysReadableAfterOurWrites) {
  TempDir dir;
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
  const std::vector<Row> clients = {
      {{"NOMER", "1001"}, {"FAMILIA", "Иванова"}, {"NAME", "Мария"}, {"OTCHESTVO", "Петровна"}, {"SKIDKA", "5"},
       {"SERIA", "45 03"}, {"PASPORT", "123456"}, {"DATA_PASP", "1999-05-12"}, {"KEM_VYDAN", "ОВД «Арбат»"},
       {"ADRES", "ул. Ленина, д. 1"}, {"TELEFON", "2345678"}, {"KASSET", "2"}, {"BALANS", "-150.5"},
       {"SUMMNAKOP", "1234.75"}, {"KASSNAKOP", "31"}},
      {{"NOMER", "1002"}, {"FAMILIA", "Щукин"}, {"NAME", "Эдуард"}, {"OTCHESTVO", ""}, {"SKIDKA", "0"},
       {"SERIA", ""}, {"PASPORT", ""}, {"DATA_PASP", ""}, {"KEM_VYDAN", ""}, {"ADRES", ""}, {"TELEFON", ""},
       {"KASSET", "0"}, {"BALANS", "-20"}, {"SUMMNAKOP", "0"}, {"KASSNAKOP", "0"}},
      {{"NOMER", "1003"}, {"FAMILIA", "Ёлкина"}, {"NAME", "Ася"}, {"OTCHESTVO", "Львовна"}, {"SKIDKA", "10"},
       {"SERIA", ""}, {"PASPORT", ""}, {"DATA_PASP", "2024-01-09"}, {"KEM_VYDAN", ""}, {"ADRES", ""},
       {"TELEFON", ""}, {"KASSET", "0"}, {"BALANS", "0.0001"}, {"SUMMNAKOP", "99999.9999"}, {"KASSNAKOP", "0"}},
  };
  // These flags run parallel to clients: only the middle one, 1002, is written as deleted.
  const bool deleted[] = {false, true, false};
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < clients.size(); ++i) {
    // The deletion flag goes in front of the cells, so each row is one cell longer than the field
    // list.
    rows.push_back({deleted[i] ? "1" : "0"});
    for (const std::string& cell : peers::cells(clients[i], clientFields())) rows.back().push_back(cell);
  }
  peers::writeWithPythonDbf(dir / "CLIENT.DBF", peers::pythonDbfSpec(clientFields()), rows);

  store::Table t(store::clientTableDef(), dir.path(), clock);
  t.open();
  // The file holds three records, but the deleted one is left out of the count.
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(peers::tableRows(t), shopRows({clients[0], clients[2]}, clientFields()));
  // A search by key must miss the deleted record too, not just the walk through the rows.
  EXPECT_FALSE(t.locate("NOMER", "1002"));

  ASSERT_TRUE(t.locate("NOMER", "1003"));
  t.edit();
  // The store takes a decimal comma, while the peer shows the same value as -150.5 below. The
  // mixed case of the field name must not matter.
  t.setText("Balans", "-150,5");
  t.post();
  t.close();
  auto view = peers::readWithPeer(Reader::PythonDbf, dir / "CLIENT.DBF");
  ASSERT_TRUE(view);
  Row edited = clients[2];
  edited["BALANS"] = "-150.5";
  // Only the balance of 1003 may differ; its 99999.9999 in SUMMNAKOP has to survive the rewrite
  // with all four decimals.
  EXPECT_EQ(view->live, (std::vector<Row>{clients[0], edited}));
  // The deleted record stays in the file with its flag and contents: the store's writes must
  // neither purge nor revive it.
  EXPECT_EQ(view->deleted, (std::vector<Row>{clients[1]}));
}

}  // namespace
