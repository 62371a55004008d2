// A table whose header is damaged is refused, with a Russian message that names the file and
// calls it damaged, in every mode of opening, and its bytes are never touched; a sound table of
// a kind the store does not take is refused as such.
#include <gtest/gtest.h>

#include <functional>

#include "platform/clock.h"
#include "store/dbf/dbf_file.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using fixture::DbfBytes;

// Builds the bytes of a faulty or unsupported DBF file, writes them as bad.DBF and tries to open
// them through DbfFile and through Table. Each case starts from soundTable() or from its own small
// table, and is altered either before build() or in the finished bytes. expectRussianRefusal()
// judges the message, and the tests then compare the file with the bytes they wrote.
const store::TableDef& badDef() {
  static const store::TableDef def{"bad.DBF",
                                   {{"BARCODE", store::FieldType::Character, 10, 0},
                                    {"NAME", store::FieldType::Character, 20, 0},
                                    {"PRICE", store::FieldType::Numeric, 8, 2}},
                                   {{"INDBARCODE", "BARCODE"}},
                                   "BARCODE",
                                   true};
  return def;
}

// Three descriptors make the header 32 + 3 * 32 + 1 = 129 bytes, and a record takes 1 + 10 + 20 +
// 8 = 39. The offsets in the cases below count on this layout, so a change of the fields means
// working them out again. Each call returns a new table, so one case cannot affect another.
DbfBytes soundTable() {
  DbfBytes t;
  t.fields = {{"BARCODE", 'C', 10}, {"NAME", 'C', 20}, {"PRICE", 'N', 8, 2}};
  t.add({"00001", fixture::cp1251("Брат"), "15.00"});
  t.add({"00002", fixture::cp1251("Ёжик в тумане"), "-150.50"});
  return t;
}

// `bytes` is a function, so a file is built only when its test asks for it. gtest finds PrintTo by
// argument lookup and shows the case name in failures.
struct DamageCase {
  const char* name;
  std::function<std::string()> bytes;
  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

// For damage that DbfBytes can express through its own members; damage to single bytes is done on
// the result of build() instead.
std::string built(const std::function<void(DbfBytes&)>& damage) {
  DbfBytes t = soundTable();
  damage(t);
  return t.build();
}

// The lengths are chosen against the 129-byte header and 39-byte record. The cut at 32 + 32 + 10 =
// 74 ends ten bytes into the second descriptor. A header length of 32 + 64 + 1 = 97 has room for
// two descriptors where there are three, and the record lengths become 42 and 38.
const DamageCase kDamage[] = {
    {"EmptyFile", [] { return std::string(); }},
    {"TruncatedInFixedHeader", [] { return soundTable().build().substr(0, 20); }},
    {"TruncatedInDescriptors", [] { return soundTable().build().substr(0, 32 + 32 + 10); }},
    {"HeaderLengthShorterThanDescriptors",
     [] { return built([](DbfBytes& t) { t.headerLength = uint16_t(32 + 32 * 2 + 1); }); }},
    {"HeaderLengthBeyondFile", [] { return built([](DbfBytes& t) { t.headerLength = 60000; }); }},
    {"HeaderLengthZero", [] { return built([](DbfBytes& t) { t.headerLength = 0; }); }},
    {"RecordLengthLongerThanFields",
     [] { return built([](DbfBytes& t) { t.recordLength = uint16_t(t.fieldsRecordLength() + 3); }); }},
    {"RecordLengthWithoutDeletionFlag",
     [] { return built([](DbfBytes& t) { t.recordLength = uint16_t(t.fieldsRecordLength() - 1); }); }},
    {"DescriptorsWithoutTerminator",
     [] {
       std::string b = soundTable().build();
       b[32 + 32 * 3] = ' ';  // where the 0x0D belongs
       return b;
     }},
    {"TerminatorReplacedByNul",
     [] {
       std::string b = soundTable().build();
       b[32 + 32 * 3] = '\0';
       return b;
     }},
    {"ZeroWidthField",
     [] {
       return built([](DbfBytes& t) {
         t.fields[1].width = 0;
         // The sample names cannot fit a field of width 0, so the records go and the descriptor
         // alone is at fault.
         t.records.clear();
       });
     }},
    {"FieldTypeOfNoProgram",
     [] {
       std::string b = soundTable().build();
       // The third descriptor starts at 32 + 64 = 96, and a descriptor's type follows its 11-byte
       // name, hence offset 107.
       b[32 + 32 * 2 + 11] = '\x01';  // PRICE's type
       return b;
     }},
};

// Sound tables of kinds the shop's store does not take: refused the same way, and said to be
// sound.
const DamageCase kOtherKinds[] = {
    {"VarbinaryOfVisualFoxPro",
     [] {
       std::string b = soundTable().build();
       b[32 + 32 * 2 + 11] = 'Q';  // PRICE's type
       return b;
     }},
    {"IntegerOfVisualFoxPro",
     [] {
       DbfBytes t;
       t.fields = {{"BARCODE", 'C', 10}, {"QTY", 'I', 4}};
       // The length is given because the value contains NUL bytes; without it the string would end
       // after the first byte.
       t.add({"00001", std::string("\x07\0\0\0", 4)});
       return t.build();
     }},
    {"NumberOf40Digits",
     [] {
       DbfBytes t;
       t.fields = {{"BARCODE", 'C', 10}, {"PRICE", 'N', 40, 2}};
       t.add({"00001", "15.00"});
       return t.build();
     }},
};

class DamagedHeader : public ::testing::TestWithParam<DamageCase> {
 protected:
  testing_support::TempDir dir;
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

// `damaged` chooses between two phrases, and both are checked: the expected one must be present
// and the other absent, so a message with both fails. ADD_FAILURE does not stop the test, so the
// remaining ways of opening are still tried.
void expectRussianRefusal(const std::function<void()>& open, const char* how, bool damaged = true) {
  try {
    open();
    ADD_FAILURE() << how << " accepted a damaged table";
  } catch (const store::StoreError& e) {
    const std::string message = e.what();
    EXPECT_TRUE(faults::hasCyrillic(message)) << how << ": " << message;
    EXPECT_NE(message.find("bad.DBF"), std::string::npos) << how << " should name the file: " << message;
    EXPECT_EQ(message.find("повреждён") != std::string::npos, damaged) << how << ": " << message;
    EXPECT_EQ(message.find("не читает") != std::string::npos, !damaged) << how << ": " << message;
  } catch (const std::exception& e) {
    ADD_FAILURE() << how << " threw something other than StoreError: " << e.what();
  }
}

TEST_P(DamagedHeader, IsRefusedWithARussianMessageAndNeverWritten) {
  const fs::path file = dir / "bad.DBF";
  const std::string bytes = GetParam().bytes();
  testing_support::writeBytes(file, bytes);

  expectRussianRefusal([&] { store::DbfFile::open(file, store::DbfFile::Mode::Shared); }, "shared open");
  expectRussianRefusal([&] { store::DbfFile::open(file, store::DbfFile::Mode::Exclusive); }, "exclusive open");
  store::Table table(badDef(), dir.path(), clock);
  expectRussianRefusal([&] { table.open(); }, "Table::open");
  EXPECT_FALSE(table.isOpen());
  // The same object is opened again, which needs the failed open to have left it closed, as
  // checked just above.
  table.setExclusive(true);
  expectRussianRefusal([&] { table.open(); }, "exclusive Table::open");

  EXPECT_EQ(testing_support::readBytes(file), bytes);
  // With a single expected name the order of the listing does not matter; a leftover index, lock
  // or temporary file would appear as an extra entry.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir.path())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"bad.DBF"}) << "nothing may be written beside it either";
}

// The case name becomes part of the test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedHeader, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

using OtherKind = DamagedHeader;

// The alias gives these cases a suite of their own on the same fixture. Passing false turns the
// phrase check round: the message must not call the file damaged.
TEST_P(OtherKind, IsRefusedAsSoundButNotOfAKindTheStoreTakes) {
  const fs::path file = dir / "bad.DBF";
  const std::string bytes = GetParam().bytes();
  testing_support::writeBytes(file, bytes);
  expectRussianRefusal([&] { store::DbfFile::open(file, store::DbfFile::Mode::Shared); }, "shared open", false);
  store::Table table(badDef(), dir.path(), clock);
  expectRussianRefusal([&] { table.open(); }, "Table::open", false);
  EXPECT_EQ(testing_support::readBytes(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherKind, ::testing::ValuesIn(kOtherKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
