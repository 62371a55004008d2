// dump on tables of other origins, built byte by byte: every field type of dBASE III to 7,
// FoxPro and Visual FoxPro, memo files, field names and text in far code pages, the oddities of
// their headers; each as the dump writes it and, where python3-dbfread reads it, as dbfread
// reads it. Then tables python3-dbf and GDAL write, and the tables the dump refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/tools/setup_fixture.h"
#include "tools/csv_dump.h"

namespace tools_test {
namespace {

namespace fs = std::filesystem;
using fixture::cp1251;
using fixture::DbfBytes;
using testing_support::writeBytes;

// Little-endian and dBASE 7 (big-endian, sign bit turned over) binary cells.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
  return s;
}
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
std::string be64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[size_t(i)] = char(v >> (56 - 8 * i));
  return s;
}
uint64_t bitsOf(double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  return v;
}
std::string dbase7Integer(int32_t v) {
  uint32_t u = uint32_t(v) ^ 0x80000000u;
  return std::string{char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
std::string dbase7Double(double d) {
  uint64_t v = bitsOf(d);
  return be64(v >> 63 ? ~v : v | (uint64_t(1) << 63));
}

// The dump of a table, or the error it gave.
std::string dump(const fs::path& table) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  try {
    if (std::string note = setup::dumpCsv(table, out); !note.empty()) {
      std::fclose(out);
      std::free(text);
      return "note: " + note;
    }
  } catch (const std::exception& e) {
    std::fclose(out);
    std::free(text);
    return std::string("error: ") + e.what();
  }
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return s;
}

// RFC 4180 rows of a dump, CRLF line ends.
std::vector<std::vector<std::string>> csvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false, inQuotes = false;
  for (size_t i = 0; i < csv.size(); ++i) {
    char c = csv[i];
    if (inQuotes) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') cell += csv[++i];
      else if (c == '"') inQuotes = false;
      else cell += c;
    } else if (c == '"') {
      inQuotes = quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      quoted = false;
      ++i;
      if (i + 1 < csv.size()) rows.emplace_back();
    } else {
      cell += c;
    }
  }
  (void)quoted;
  return rows;
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

struct DumpCase {
  const char* name;
  std::function<DbfBytes()> table;
  std::string csv;  // what the dump writes
  std::vector<std::pair<std::string, std::string>> sideFiles = {};  // beside t.dbf: name, bytes
  bool dbfread = true;         // python3-dbfread reads the table as the dump does
  std::string encoding = {};   // told to dbfread when the table names no code page it knows
  friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }
};

DbfBytes table(std::vector<fixture::Field> fields, uint8_t driver = 0xC9, uint8_t version = 0x03) {
  DbfBytes t;
  t.fields = std::move(fields);
  t.languageDriver = driver;
  t.version = version;
  return t;
}

// The header block of a dBASE III memo file and its memos, each from block `first` on.
std::string dbase3Memo(const std::vector<std::string>& memos) {
  std::string f(512, '\0');
  for (const std::string& m : memos) {
    std::string block = m + "\x1A\x1A";
    block.resize((block.size() + 511) / 512 * 512, '\0');
    f += block;
  }
  f.replace(0, 4, le32(uint32_t(f.size() / 512)));
  return f;
}

// A Visual FoxPro table: after the descriptors, the 263 bytes of its database container.
DbfBytes foxTable(std::vector<fixture::Field> fields, uint8_t version = 0x30) {
  DbfBytes t = table(std::move(fields), 0x03, version);
  t.afterTerminator = std::string(263, '\0');
  return t;
}

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

std::vector<DumpCase> dumpCases() {
  const std::string vfpTime = le32(2451545) + le32(45296789);  // 2000-01-01 12:34:56.789
  return {
      {.name = "FieldNamesInTheTablesCodePage",
       .table = [] {
         DbfBytes t = table({{cp1251("ИМЯ"), 'C', 10}, {cp1251("ЦЕНА"), 'N', 6, 2}});
         return t.add({cp1251("Брат"), "15.50"});
       },
       .csv = "ИМЯ,ЦЕНА\r\nБрат,15.5\r\n"},
      {.name = "GbkNamesAndText",  // language driver 0x4D: code page 936
       .table = [] { return table({{"\xC3\xFB\xB3\xC6", 'C', 10}}, 0x4D).add({"\xD6\xD0\xCE\xC4"}); },
       .csv = "名称\r\n中文\r\n"},
      {.name = "Big5NamesAndText",  // 0x4F: code page 950
       .table = [] { return table({{"\xA6\x57\xBA\xD9", 'C', 10}}, 0x4F).add({"\xA4\xA4\xA4\xE5"}); },
       .csv = "名稱\r\n中文\r\n"},
      {.name = "Utf8FromTheCpgFile",
       .table = [] { return table({{"ИМЯ", 'C', 20}}, 0).add({"Ёжик, ёлка"}); },
       .csv = "ИМЯ\r\n\"Ёжик, ёлка\"\r\n",
       .sideFiles = {{"t.cpg", "UTF-8\r\n"}},
       .encoding = "utf-8"},
      {.name = "Utf8OfATableThatNamesNoCodePage",  // LibreOffice's default export
       .table = [] {
         DbfBytes t = table({{"AUTHOR", 'C', 20}, {"N", 'N', 2}}, 0);
         t.add({"Günther", "1"});
         return t.add({"Plain", "2"});
       },
       .csv = "AUTHOR,N\r\nGünther,1\r\nPlain,2\r\n",
       .encoding = "utf-8"},
      {.name = "WindowsCyrillicOfATableThatNamesNoCodePage",  // not well-formed UTF-8: 1251
       .table = [] { return table({{"NAME", 'C', 20}}, 0).add({cp1251("Привет")}).add({"\xD0\x9F"}); },
       .csv = "NAME\r\nПривет\r\nРџ\r\n",
       .encoding = "cp1251"},
      {.name = "PlainTextOfPagesNoConverterKnows",  // 0x68 Kamenický, 0x69 Mazovia, 0x98 Mac Greek
       .table = [] {
         DbfBytes t = table({{"NAME", 'C', 10}}, 0x68);
         return t.add({"Praha 1"});
       },
       .csv = "NAME\r\nPraha 1\r\n",
       .dbfread = false},  // dbfread knows no such page either
      {.name = "DatesTenWide",
       .table = [] {
         DbfBytes t = table({{"DAY", 'D', 10}});
         for (std::string v : {"2026-12-21", "21.12.2026", "2026/12/21", "20261221", "", "2026-02-30", "вчера"}) {
           v = cp1251(v);
           t.add({v + std::string(10 - v.size(), ' ')});
         }
         return t;
       },
       .csv = "DAY\r\n2026-12-21\r\n2026-12-21\r\n2026-12-21\r\n2026-12-21\r\n\"\"\r\n2026-02-30\r\nвчера\r\n",
       .dbfread = false},  // dbfread reads a date of any width as eight digits
      {.name = "SpanishWindowsDriver",  // 0x59: Windows-1252, not read as 1251
       .table = [] { return table({{"PROVINCIA", 'C', 10}}, 0x59).add({"\xC1lava"}); },
       .csv = "PROVINCIA\r\nÁlava\r\n"},
      {.name = "UsDosDriver",  // 0x01: code page 437
       .table = [] { return table({{"NAME", 'C', 10}}, 0x01).add({"Caf\x82"}); },
       .csv = "NAME\r\nCafé\r\n"},
      {.name = "FieldListEndedByLf",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"QTY", 'N', 3}});
         t.terminator = "\n";
         return t.add({"A1", "7"});
       },
       .csv = "CODE,QTY\r\nA1,7\r\n"},
      {.name = "FieldListEndedByNul",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"QTY", 'N', 3}});
         t.terminator = std::string(1, '\0');
         return t.add({"A1", "7"});
       },
       .csv = "CODE,QTY\r\nA1,7\r\n",
       .dbfread = false},  // dbfread takes the NUL for the start of another field
      {.name = "FieldListEndedByTheHeaderLength",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"QTY", 'N', 3}});
         t.terminator = "";
         return t.add({"A1", "7"});
       },
       .csv = "CODE,QTY\r\nA1,7\r\n",
       .dbfread = false},  // dbfread reads on into the first record
      {.name = "CharacterField255Wide",
       .table = [] { return table({{"TEXT", 'C', 255}, {"N", 'N', 1}}).add({std::string(254, 'x') + "y", "1"}); },
       .csv = "TEXT,N\r\n" + std::string(254, 'x') + "y,1\r\n"},
      {.name = "LongCharacterFieldOfFoxPro",  // width 300: 44, and 1 in the decimals byte
       .table = [] { return table({{"TEXT", 'C', 300}}, 0x03, 0xF5).add({std::string(299, 'a') + "b"}); },
       .csv = "TEXT\r\n" + std::string(299, 'a') + "b\r\n"},
      {.name = "WideNumbers",
       .table = [] { return table({{"BIG", 'N', 50}, {"REAL", 'F', 40, 4}}).add({"42", "123.4500"}); },
       .csv = "BIG,REAL\r\n42,123.45\r\n"},
      {.name = "NumbersInExponentFormAndWithAComma",
       .table = [] {
         DbfBytes t = table({{"F", 'F', 20, 8}, {"N", 'N', 12, 4}});
         t.add({"1.3945052E+02", "-2.5E-3"});
         t.add({"1e3", "12,5"});
         return t;
       },
       .csv = "F,N\r\n139.45052,-0.0025\r\n1000,12.5\r\n"},
      {.name = "Logicals",
       .table = [] {
         DbfBytes t = table({{"OK", 'L', 1}, {"N", 'N', 1}});
         for (const char* v : {"T", "t", "Y", "y", "F", "f", "N", "n", "?", " "}) t.add({v, "1"});
         return t;
       },
       .csv = "OK,N\r\nT,1\r\nT,1\r\nT,1\r\nT,1\r\nF,1\r\nF,1\r\nF,1\r\nF,1\r\n,1\r\n,1\r\n"},
      {.name = "OneColumnWithAnEmptyValue",  // an empty line would be no row to a CSV reader
       .table = [] {
         DbfBytes t = table({{"NAME", 'C', 5}});
         t.add({"a"});
         t.add({""});
         return t;
       },
       .csv = "NAME\r\na\r\n\"\"\r\n"},
      {.name = "VisualFoxProTypes",
       .table = [vfpTime] {
         DbfBytes t = foxTable({{"I", 'I', 4}, {"Y", 'Y', 8}, {"B", 'B', 8}, {"T", 'T', 8}});
         t.add({le32(uint32_t(-5)), le64(125000), le64(bitsOf(139.45052)), vfpTime});
         t.add({le32(7), le64(uint64_t(-1)), le64(bitsOf(-0.5)), std::string(8, '\0')});
         return t;
       },
       .csv = "I,Y,B,T\r\n-5,12.5,139.45052,2000-01-01 12:34:56.789\r\n7,-0.0001,-0.5,\r\n",
       // dbfread wants a memo file for any B field; Visual FoxPro's double needs none.
       .sideFiles = {{"t.fpt", std::string(512, '\0')}}},
      {.name = "VisualFoxProNullsAndVarchar",
       .table = [] {
         // _NullFlags bits: NAME's length flag, NAME's null flag, QTY's null flag.
         DbfBytes t = foxTable({{"NAME", 'V', 10, 0, false, 0x02}, {"QTY", 'I', 4, 0, false, 0x02},
                                {"_NullFlags", '0', 1, 0, false, 0x05}});
         t.add({std::string("abc\0\0\0\0\0\0\x03", 10), le32(7), "\x01"});
         t.add({std::string(10, ' '), le32(0), "\x06"});
         t.add({"abcdefghij", le32(0), std::string(1, '\0')});
         return t;
       },
       .csv = "NAME,QTY\r\nabc,7\r\n,\r\nabcdefghij,0\r\n",
       .dbfread = false},  // dbfread reads neither flag
      {.name = "Dbase7Types",
       .table = [] {
         DbfBytes t = table({{"NAME", 'C', 10}, {"N", 'I', 4}, {"ID", '+', 4}, {"X", 'O', 8}, {"AT", '@', 8}}, 0x57,
                            0x04);
         t.dbase7 = true;
         return t.add({"abc", dbase7Integer(-5), dbase7Integer(1), dbase7Double(2.5),
                       std::string("\x42\xcc\xb2\x0e\x03\x40\xdf\x00", 8)});  // 2000-08-16 17:21:41.310
       },
       .csv = "NAME,N,ID,X,AT\r\nabc,-5,1,2.5,2000-08-16 17:21:41.310\r\n",
       .dbfread = false},  // dbfread knows no 48-byte descriptors
      {.name = "Dbase3Memo",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"NOTES", 'M', 10}}, 0xC9, 0x83);
         t.add({"A", "1"});
         t.add({"B", "2"});
         t.add({"C", ""});
         return t;
       },
       .csv = "CODE,NOTES\r\nA,Первая заметка\r\nB," + std::string(600, 'z') + "\r\nC,\r\n",
       .sideFiles = {{"t.dbt", dbase3Memo({cp1251("Первая заметка"), std::string(600, 'z')})}}},
      {.name = "Dbase4MemoWithItsBlockSize",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"NOTES", 'M', 10}}, 0xC9, 0x8B);
         return t.add({"A", "1"});
       },
       .csv = "CODE,NOTES\r\nA,\"Строка, и ещё одна\"\r\n",
       .sideFiles = {{"T.DBT",
                      [] {
                        std::string text = cp1251("Строка, и ещё одна");
                        std::string f(1024, '\0');
                        f.replace(0, 4, le32(2));
                        f[20] = 0x00, f[21] = 0x04;  // blocks of 1024 bytes
                        f += "\xFF\xFF\x08" + std::string(1, '\0') + le32(uint32_t(8 + text.size())) + text;
                        return f;
                      }()}},
       .dbfread = false},  // dbfread takes every block for 512 bytes
      {.name = "FoxProMemoTextAndGeneral",
       .table = [] {
         DbfBytes t = table({{"CODE", 'C', 4}, {"NOTES", 'M', 10}, {"PIC", 'G', 10}}, 0xC9, 0xF5);
         return t.add({"A", "8", "9"});
       },
       .csv = "CODE,NOTES,PIC\r\nA,Привет,\\x0102ff\r\n",
       .sideFiles = {{"t.fpt",
                      [] {
                        std::string f(512, '\0');
                        f[3] = 10;                // the next free block
                        f[6] = 0, f[7] = 64;      // blocks of 64 bytes: block 8 follows the header
                        std::string text = cp1251("Привет");
                        std::string memo = std::string("\0\0\0\x01", 4) + std::string("\0\0\0", 3) + char(text.size()) + text;
                        memo.resize(64, '\0');
                        std::string pic = std::string("\0\0\0\x02\0\0\0\x03", 8) + "\x01\x02\xff";
                        pic.resize(64, '\0');
                        return f + memo + pic;
                      }()}}},
  };
}

class ForeignDump : public SetupToolTest, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(ForeignDump, IsWrittenAsOtherReadersReadIt) {
  const DumpCase& c = GetParam();
  const fs::path file = path("t.dbf");
  writeBytes(file, c.table().build());
  for (const auto& [name, bytes] : c.sideFiles) writeBytes(path(name), bytes);
  const std::string csv = dump(file);
  EXPECT_EQ(csv, c.csv);
  if (!c.dbfread) return;
  auto view = peers::readWithPeer(peers::Reader::Dbfread, file, c.encoding);
  ASSERT_TRUE(view);
  auto rows = csvRows(csv);
  ASSERT_EQ(rows.size(), view->live.size() + 1);
  for (size_t r = 0; r < view->live.size(); ++r) {
    for (size_t i = 0; i < rows[0].size(); ++i) {
      std::string seen = rows[r + 1][i];
      for (size_t at = 0; (at = seen.find('\n', at)) != std::string::npos; at += 2) seen.replace(at, 1, "\\n");
      EXPECT_EQ(seen, view->live[r].at(upperAscii(rows[0][i]))) << "row " << r << " " << rows[0][i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, ForeignDump, ::testing::ValuesIn(dumpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A table of several runs of records, which the dump turns into CSV side by side: the rows
// still come out in record order, the deleted ones left out.
TEST_F(SetupToolTest, DumpOfALargeTableKeepsTheRecordOrder) {
  DbfBytes t = table({{"CODE", 'C', 8}, {"NAME", 'C', 60}, {"QTY", 'N', 6}});
  std::string expected = "CODE,NAME,QTY\r\n";
  for (int i = 0; i < 40000; ++i) {
    const std::string code = std::to_string(100000 + i);
    t.add({code, cp1251("Кассета №") + code, std::to_string(i % 1000)}, i % 7 == 3);
    if (i % 7 != 3) expected += code + ",Кассета №" + code + "," + std::to_string(i % 1000) + "\r\n";
  }
  const fs::path file = path("t.dbf");
  writeBytes(file, t.build());
  EXPECT_EQ(dump(file), expected);
}

// Memo tables as python3-dbf writes them: a dBASE III .dbt and a Visual FoxPro .fpt.
TEST_F(SetupToolTest, DumpReadsTheMemosPythonDbfWrites) {
  const std::vector<std::vector<std::string>> rows = {
      {"0", "A1", "Первая строка\r\nвторая, с запятой"}, {"0", "B2", ""}, {"1", "C3", "удалена"},
      {"0", "D4", std::string(1500, 'x')}};
  for (const char* type : {"db3", "vfp"}) {
    SCOPED_TRACE(type);
    const fs::path file = path(std::string(type) + ".dbf");
    peers::writeWithPythonDbf(file, "CODE C(4); NOTES M", rows, type);
    EXPECT_EQ(dump(file), "CODE,NOTES\r\nA1,\"Первая строка\r\nвторая, с запятой\"\r\nB2,\r\nD4," +
                              std::string(1500, 'x') + "\r\n");
  }
}

// GDAL writes a UTF-8 table as language driver 0 and a .cpg beside it.
TEST_F(SetupToolTest, DumpReadsTheUtf8TableGdalWritesWithItsCpg) {
  const fs::path dir = peers::writeWithGdal(path(""), "t", {{"NAME", store::FieldType::Character, 20, 0},
                                                           {"QTY", store::FieldType::Numeric, 5, 0}},
                                            {{"Ёжик, ёлка", "5"}, {"中文 «ß»", "7"}}, "UTF-8");
  ASSERT_EQ(testing_support::readBytes(dir / "t.cpg"), "UTF-8");
  EXPECT_EQ(dump(dir / "t.dbf"), "NAME,QTY\r\n\"Ёжик, ёлка\",5\r\n中文 «ß»,7\r\n");
}

struct RefusedCase {
  const char* name;
  std::function<std::string()> file;
  const char* says;  // in the message
  bool damaged;      // "повреждён" rather than a kind not read
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<RefusedCase> refusedCases() {
  return {
      {"UnknownFieldType", [] { return table({{"X", 'X', 4}}).add({"abcd"}).build(); }, "типа «X»", false},
      {"Encrypted",
       [] {
         std::string bytes = table({{"X", 'C', 4}}).add({"abcd"}).build();
         bytes[15] = 1;  // the encryption flag
         return bytes;
       },
       "зашифрована", false},
      {"LettersOfACodePageNoConverterKnows", [] { return table({{"X", 'C', 4}}, 0x68).add({"ab\x9F"}).build(); },
       "кодовая страница 895, байт языка 0x68", false},
      {"LettersOfMazovia", [] { return table({{"X", 'C', 4}}, 0x69).add({"\x86"}).build(); }, "620", false},
      {"LettersOfMacGreek", [] { return table({{"X", 'C', 4}}, 0x98).add({"\xA1"}).build(); }, "10006", false},
      {"CountBeyondTheFile",
       [] {
         DbfBytes t = table({{"X", 'C', 4}});
         t.add({"a"}).add({"b"});
         t.countInHeader = 3;
         return t.build();
       },
       "в заголовке 3 записей по 5 байт, а в файле место только для 2", true},
      {"WrongRecordLength",
       [] {
         DbfBytes t = table({{"X", 'C', 4}});
         t.add({"a"}).add({"b"}).add({"c"});
         t.recordLength = 10;
         return t.build();
       },
       "в заголовке 3 записей по 10 байт, а в файле место только для 1", true},
      {"NoFieldsButRecordsOfBytes",
       [] {
         DbfBytes t = table({});
         t.recordLength = 5;
         return t.build();
       },
       "нет ни одного поля, а длина записи 5", true},
      {"HeaderLongerThanTheFile",
       [] {
         DbfBytes t = table({{"X", 'C', 4}});
         t.headerLength = 4000;
         return t.build();
       },
       "длина заголовка", true},
      {"FieldsLongerThanTheRecord",
       [] {
         DbfBytes t = table({{"X", 'C', 4}, {"Y", 'C', 4}});
         t.recordLength = 6;
         return t.build();
       },
       "длина записи", true},
      {"IntegerOfTwoBytes", [] { return foxTable({{"I", 'I', 2}}).add({"ab"}).build(); }, "шириной 2", true},
  };
}

class RefusedDump : public SetupToolTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedDump, SaysWhetherTheTableIsDamagedOrOfAKindNotRead) {
  const RefusedCase& c = GetParam();
  const fs::path file = path("t.dbf");
  writeBytes(file, c.file());
  ToolResult r = run({"dump", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("повреждён") != std::string::npos, c.damaged) << r.err;
  EXPECT_EQ(r.err.find("не читает") != std::string::npos, !c.damaged) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Tables, RefusedDump, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sound table of no fields (records of the deletion flag alone) is no damage: there is just
// nothing to print.
TEST_F(SetupToolTest, DumpOfATableOfNoFieldsSaysSo) {
  const fs::path file = path("t.dbf");
  DbfBytes t = table({});
  t.records = {" ", " "};
  writeBytes(file, t.build());
  ToolResult r = run({"dump", file.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("цела, но в ней нет ни одного поля (записей: 2)"), std::string::npos) << r.err;
}

// A memo field pointing past the end of its memo file, or a memo whose length runs past it,
// is damage, not an empty memo.
TEST_F(SetupToolTest, DumpRefusesAMemoPastTheEndOfItsFile) {
  const fs::path file = path("t.dbf");
  writeBytes(file, table({{"CODE", 'C', 4}, {"NOTES", 'M', 10}}, 0xC9, 0x83).add({"A", "1"}).add({"B", "7"}).build());
  writeBytes(path("t.dbt"), dbase3Memo({"first"}));
  ToolResult r = run({"dump", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("t.dbt» повреждён (примечание в блоке 7 за концом файла)"), std::string::npos) << r.err;

  writeBytes(file, table({{"CODE", 'C', 4}, {"NOTES", 'M', 10}}, 0xC9, 0xF5).add({"A", "8"}).build());
  std::string fpt(512, '\0');
  fpt[6] = 0, fpt[7] = 64;
  fpt += std::string("\0\0\0\x01\0\0\x10\0", 8) + "short";  // promises 4096 bytes
  writeBytes(path("t.fpt"), fpt);
  r = run({"dump", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("примечание в блоке 8 длиннее, чем осталось до конца файла"), std::string::npos) << r.err;
}

TEST_F(SetupToolTest, DumpOfAMemoTableWithoutItsMemoFileSaysWhichFileIsMissing) {
  const fs::path file = path("t.dbf");
  writeBytes(file, table({{"NOTES", 'M', 10}}, 0xC9, 0x83).add({"1"}).build());
  ToolResult r = run({"dump", file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("t.dbt"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tools_test
