// Tables with the oddities other programs leave in them, built byte by byte: the store reads
// each as its writer meant it, and after the store has written to it (an edit and an append)
// the file is still sound: other readers see what the store sees, the index flag is cleared
// and no index file has been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/clock.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::cp1251;
using fixture::cp866;
using fixture::DbfBytes;
using peers::Reader;
using peers::Row;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

// The names here are also the keys shopRow() looks up with at(), so they must match the names in
// cassette() letter for letter, or the conversion throws.
const store::TableDef& oddDef() {
  static const store::TableDef def{"odd.DBF",
                                   {{"BARCODE", store::FieldType::Character, 10, 0},
                                    {"NAME", store::FieldType::Character, 20, 0},
                                    {"PRICE", store::FieldType::Numeric, 8, 2},
                                    {"POSTUP", store::FieldType::Date, 8, 0},
                                    {"BRALI", store::FieldType::Numeric, 4, 0}},
                                   {{"INDBARCODE", "BARCODE"}, {"INDNAME", "NAME"}},
                                   "",
                                   true};
  return def;
}

// The table as a careful dBASE writer leaves it; each case then adds its oddity.
DbfBytes plainTable(std::string (*encode)(std::string_view) = cp1251) {
  // encode changes only the bytes of the names. A case that asks for another code page has to say
  // so itself, in the language driver or in a .cpg file.
  DbfBytes t;
  t.fields = {{"BARCODE", 'C', 10}, {"NAME", 'C', 20}, {"PRICE", 'N', 8, 2}, {"POSTUP", 'D', 8}, {"BRALI", 'N', 4}};
  t.add({"00001", encode("Брат"), "15.00", "20040301", "81"});
  // Stored with two decimals, as the field is declared, but expected as "-150.5" in kPlainRows,
  // because the peers' form is the shortest one.
  t.add({"00002", encode("Ёжик в тумане"), "-150.50", "20240315", "0"});
  t.add({"00003", encode("Кин-дза-дза!"), "22.75", "19991231", "7"});
  return t;
}

Row cassette(const char* code, const char* name, const char* price, const char* postup, const char* brali) {
  return {{"BARCODE", code}, {"NAME", name}, {"PRICE", price}, {"POSTUP", postup}, {"BRALI", brali}};
}

// Defined above oddityCases() because constants of one file are initialised in order, and the
// cases copy these rows.
const std::vector<Row> kPlainRows = {
    cassette("00001", "Брат", "15", "2004-03-01", "81"),
    cassette("00002", "Ёжик в тумане", "-150.5", "2024-03-15", "0"),
    cassette("00003", "Кин-дза-дза!", "22.75", "1999-12-31", "7"),
};

struct OddityCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores,
  // and no two cases may share it.
  const char* name;
  // A function rather than a finished table, so that each test builds its own fresh bytes.
  std::function<DbfBytes()> file;
  std::vector<std::pair<std::string, std::string>> sideFiles;  // beside the table: name, bytes
  std::vector<Row> expected;                                   // in file order, as peers print them
  std::string peerEncoding;  // told to the peers when the file itself names no code page
  std::vector<Reader> peers = {Reader::Dbfread, Reader::PythonDbf, Reader::Gdal};
  // Without this, googletest would describe a failing case by dumping the raw bytes of the struct.
  friend void PrintTo(const OddityCase& c, std::ostream* os) { *os << c.name; }
};

// The length is given because the text has a NUL inside: 19 letters and blanks, then 3 control
// bytes, make 22. Built from the bare literal, the string would stop at 19.
const std::string kJunkMdx = std::string("not an index at all\0\x01\x02", 22) + std::string(1000, 'x');

// GCC 12 warns about members left to their defaults in designated initializers; the cases
// below leave out what they do not need on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

std::vector<OddityCase> oddityCases() {
  return {
      {.name = "IndexFlagWithoutMdx",
       .file = [] {
         DbfBytes t = plainTable();
         t.mdxFlag = 1;
         // Fields 0 and 1 are BARCODE and NAME, the same two that oddDef() lists indexes for, so
         // the header's claim agrees with the definition and only the index file is absent.
         t.fields[0].tagged = t.fields[1].tagged = true;
         return t;
       },
       .expected = kPlainRows},
      {.name = "IndexFlagWithJunkMdx",
       .file = [] {
         DbfBytes t = plainTable();
         t.mdxFlag = 1;
         t.fields[0].tagged = true;
         return t;
       },
       .sideFiles = {{"ODD.MDX", kJunkMdx}},
       .expected = kPlainRows},
      {.name = "FieldNamesInAnyCase",
       .file = [] {
         DbfBytes t = plainTable();
         // The expected rows keep their upper-case keys, since tableRows() raises the names it
         // finds in the file before it uses them as keys.
         t.fields[0].name = "barcode";
         t.fields[1].name = "Name";
         t.fields[2].name = "pRiCe";
         t.fields[3].name = "postup";
         t.fields[4].name = "Brali";
         return t;
       },
       .expected = kPlainRows},
      {.name = "NumbersWithOtherDecimals",
       .file = [] {
         DbfBytes t = plainTable();
         // Replaces a record in place, so the count stays 3. "15.5" has one decimal where the
         // field declares two; "22" below has none, and "7.0" has one where none is declared.
         t.records[0] = t.record({"00001", cp1251("Брат"), "15.5", "20040301", "81"});
         t.records[2] = t.record({"00003", cp1251("Кин-дза-дза!"), "22", "19991231", "7.0"});
         return t;
       },
       .expected = {cassette("00001", "Брат", "15.5", "2004-03-01", "81"), kPlainRows[1],
                    cassette("00003", "Кин-дза-дза!", "22", "1999-12-31", "7")},
       .peers = {Reader::Dbfread, Reader::Gdal}},  // python3-dbf refuses "7.0" in a whole-number field
      {.name = "BlankDatesAsBlanksAndZeros",
       .file = [] {
         DbfBytes t = plainTable();
         // Eight blanks here and eight zeros below are both expected as "", an absent date and not
         // an error.
         t.records[0] = t.record({"00001", cp1251("Брат"), "15.00", "        ", "81"});
         t.records[2] = t.record({"00003", cp1251("Кин-дза-дза!"), "22.75", "00000000", "7"});
         return t;
       },
       .expected = {cassette("00001", "Брат", "15", "", "81"), kPlainRows[1],
                    cassette("00003", "Кин-дза-дза!", "22.75", "", "7")},
       .peers = {Reader::Dbfread, Reader::Gdal}},  // python3-dbf refuses "00000000" dates
      {.name = "DirtyNumbers",
       .file = [] {
         DbfBytes t = plainTable();
         // dBASE fills a numeric field with asterisks when the value does not fit. Asterisks,
         // blanks and NULs must all read as blank, not as zero.
         t.records[0] = t.record({"00001", cp1251("Брат"), "********", "20040301", "    "});
         t.records[2] = t.record({"00003", cp1251("Кин-дза-дза!"), std::string(8, '\0'), "19991231", "**"});
         return t;
       },
       .expected = {cassette("00001", "Брат", "", "2004-03-01", ""), kPlainRows[1],
                    cassette("00003", "Кин-дза-дза!", "", "1999-12-31", "")},
       .peers = {Reader::Gdal}},  // dbfread and python3-dbf stop at NUL bytes in a number
      {.name = "NoEndMark",
       .file = [] {
         DbfBytes t = plainTable();
         // The file now ends with the last byte of the third record. The append must still leave a
         // 0x1A behind it, which shape.cleanEnd checks.
         t.endMark = false;
         return t;
       },
       .expected = kPlainRows},
      {.name = "JunkAfterLastRecord",
       .file = [] {
         DbfBytes t = plainTable();
         // With no end mark the junk follows the last record directly, and its leading blank is
         // what a live record starts with. A record takes 1 + 10 + 20 + 8 + 8 + 4 = 51 bytes and
         // the junk 43 + 3 + 120 = 166, so only the header's count tells them apart.
         t.endMark = false;
         // Longer than a record, so an append cannot cover it all.
         t.tail = " junk that looks like the start of a record" + std::string(3, '\0') +
                  std::string(120, ' ');
         return t;
       },
       .expected = kPlainRows},
      {.name = "CountSmallerThanFileHolds",
       .file = [] {
         DbfBytes t = plainTable();
         // The count wins over the file size: two rows are read, and after an append the third
         // must be the new one, not 00003 come back to life.
         t.countInHeader = 2;  // the third record is left over from before, not data
         return t;
       },
       .expected = {kPlainRows[0], kPlainRows[1]}},
      {.name = "CountLargerThanFileHolds",
       .file = [] {
         DbfBytes t = plainTable();
         // Here the whole records win over the count. The 20-byte tail is the flag, the 10 bytes
         // of BARCODE and 9 bytes of NAME; it must not be shown as a row, and after the append the
         // count has to be 4, not 6.
         t.countInHeader = 5;
         t.endMark = false;
         t.tail = t.record({"00004", cp1251("Обрывок"), "1.00", "20240101", "1"}).substr(0, 20);
         return t;
       },
       .expected = kPlainRows},
      {.name = "LanguageDriverZeroWithoutCpg",  // Windows-1251 assumed
       .file = [] {
         DbfBytes t = plainTable();
         t.languageDriver = 0;
         // The header normally counts years from 1900, which would make 2024 a 124.
         t.year = 24;  // LibreOffice writes driver 0 and the year mod 100
         return t;
       },
       .expected = kPlainRows,
       .peerEncoding = "cp1251"},
      {.name = "LanguageDriverZeroWithCpg866",
       .file = [] {
         DbfBytes t = plainTable(cp866);
         // Nothing in the table names the code page now; only odd.cpg does. Read as Windows-1251,
         // the names would come out as other characters.
         t.languageDriver = 0;
         return t;
       },
       .sideFiles = {{"odd.cpg", "866\r\n"}},
       .expected = kPlainRows,
       .peerEncoding = "cp866"},
      {.name = "LanguageDriver866",
       .file = [] {
         DbfBytes t = plainTable(cp866);
         // No .cpg file and no peerEncoding here: the store and the peers must all take the code
         // page from this byte.
         t.languageDriver = 0x26;
         return t;
       },
       .expected = kPlainRows},
      {.name = "HeaderOneByteLonger",  // as the npm package dbffile writes it, with driver 0
       .file = [] {
         DbfBytes t = plainTable();
         // Records start one byte later than the field list suggests: 32 + 5 * 32 + 1 = 193
         // becomes 194. A reader that works out the start from the number of fields would read
         // every record shifted by one.
         t.afterTerminator = std::string(1, '\0');
         t.languageDriver = 0;
         return t;
       },
       .expected = kPlainRows,
       .peerEncoding = "cp1251"},
  };
}

std::vector<std::string> folderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // The order of directory_iterator is unspecified, so two listings can be compared only once
  // sorted.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Row> shopRows(const std::vector<Row>& rows) {
  std::vector<Row> out;
  for (const Row& r : rows) out.push_back(peers::shopRow(r, oddDef().fields));
  return out;
}

class OddTable : public ::testing::TestWithParam<OddityCase> {
 protected:
  // The table must carry the file name given in oddDef(), since the store is handed only the
  // folder.
  fs::path writeFixture(const OddityCase& c) {
    fs::path file = dir / "odd.DBF";
    writeBytes(file, c.file().build());
    for (const auto& [name, bytes] : c.sideFiles) writeBytes(dir / name, bytes);
    return file;
  }

  TempDir dir;
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

TEST_P(OddTable, IsReadAsItsWriterMeantIt) {
  const OddityCase& c = GetParam();
  fs::path file = writeFixture(c);
  // Taken before the store is even constructed, so that a write during open() would show in the
  // last check as well.
  const std::string before = readBytes(file);
  store::Table t(oddDef(), dir.path(), clock);
  t.open();
  EXPECT_EQ(t.recordCount(), int(c.expected.size()));
  EXPECT_EQ(peers::tableRows(t), shopRows(c.expected));
  // tableRows() has left the table at its end.
  t.first();
  for (const Row& row : c.expected) {
    // Text alone cannot show whether a value counts as blank, so isBlank() is checked against the
    // expected "" field by field.
    for (const char* field : {"PRICE", "POSTUP", "BRALI"})
      EXPECT_EQ(t.isBlank(field), row.at(field).empty()) << row.at("BARCODE") << " " << field;
    EXPECT_EQ(t.date("postup").has_value(), !row.at("POSTUP").empty()) << row.at("BARCODE");
    t.next();
  }
  // Field names in any case, the orders and filters built on them.
  ASSERT_TRUE(t.locate("barcode", "00002"));
  EXPECT_EQ(t.text("Name"), "Ёжик в тумане");
  // Amounts count in ten-thousandths: -150.50 * 10000 = -1505000.
  EXPECT_EQ(t.amount("price").units(), -1505000);
  t.setOrder("name");
  t.first();
  // Ё has a lower code than Б in both Windows-1251 and UTF-8, so an order by plain bytes would put
  // 00002 first and fail here.
  EXPECT_EQ(t.text("BARCODE"), "00001");  // Брат sorts first
  t.setFilterText("Price<0");
  t.setFiltered(true);
  // In the case with dirty numbers this also shows that a blank price does not pass as less than
  // zero.
  EXPECT_EQ(t.recordCount(), 1);
  // There is no first() before this: switching the filter on must itself leave the table on a
  // record that passes it.
  EXPECT_EQ(t.text("barcode"), "00002");
  t.close();
  EXPECT_EQ(readBytes(file), before) << "reading must not write";
}

TEST_P(OddTable, StaysSoundAfterWeEditAndAppend) {
  const OddityCase& c = GetParam();
  fs::path file = writeFixture(c);
  const std::vector<std::string> filesBefore = folderEntries(dir.path());

  store::Table t(oddDef(), dir.path(), clock);
  t.open();
  // 00002 is the one record that every case leaves unchanged and expects to see, so both tests can
  // rely on it.
  ASSERT_TRUE(t.locate("barcode", "00002"));
  t.edit();
  t.setText("name", "Изменено");
  t.post();
  t.append();
  // Kept in the peers' form because it serves twice: shopRow() turns it into "12,5" and "05.04.24"
  // for the store, and the peers are compared with it as it stands.
  const Row added = cassette("00009", "Новая кассета", "12.5", "2024-04-05", "1");
  for (auto& [name, text] : peers::shopRow(added, oddDef().fields)) t.setText(name, text);
  t.post();
  t.close();

  std::vector<Row> expected = c.expected;
  for (Row& r : expected)
    if (r["BARCODE"] == "00002") r["NAME"] = "Изменено";
  // Added last, since rows are compared in file order and an append goes to the end.
  expected.push_back(added);

  const fixture::FileShape shape = fixture::shapeOf(readBytes(file));
  EXPECT_EQ(shape.mdxFlag, 0) << "no index file is kept beside the table, so none may be claimed";
  EXPECT_EQ(shape.count, expected.size());
  EXPECT_TRUE(shape.wholeRecords);
  EXPECT_TRUE(shape.cleanEnd) << "other readers stop only at the 0x1A after the last record";
  EXPECT_EQ(folderEntries(dir.path()), filesBefore) << "we write no index file";
  // An index file of another program is left byte for byte as it was, even though the table no
  // longer claims it.
  for (const auto& [name, bytes] : c.sideFiles) EXPECT_EQ(readBytes(dir / name), bytes) << name;

  // The rows are first read back through the store, so a failure here points at the store before
  // any peer is run.
  t.open();
  EXPECT_EQ(peers::tableRows(t), shopRows(expected));
  t.close();
  for (Reader reader : c.peers) {
    SCOPED_TRACE(peers::readerName(reader));
    auto view = peers::readWithPeer(reader, file, c.peerEncoding);
    // Must stop the test, as the next lines use the view. The reader's own output has already been
    // reported by readWithPeer().
    ASSERT_TRUE(view);
    EXPECT_EQ(view->live, expected);
    // An edit has to change the record where it is; marking it deleted and adding a new copy would
    // show up here.
    EXPECT_TRUE(view->deleted.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Oddities, OddTable, ::testing::ValuesIn(oddityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
