// Text that Windows-1251 cannot hold is refused when it is written to a field, never stored
// as garbage, and the record on disk stays as it was; what 1251 does hold (€, №, «») is
// stored and read back by other programs as typed.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "store/dbf/dbf_file.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Posts one good record through store::Table in SetUp, then changes it in each test with one
// parameter text. The refusing tests compare the raw file bytes before and after; the accepting
// tests close the table and have dbfread read the file. NotIn1251 and In1251 are aliases of one
// fixture, which gives two suites with separate value lists.
const store::TableDef& textDef() {
  static const store::TableDef def{"text.DBF",
                                   {{"BARCODE", store::FieldType::Character, 10, 0},
                                    {"NAME", store::FieldType::Character, 30, 0}},
                                   {{"INDNAME", "NAME"}},
                                   "",
                                   true};
  return def;
}

class CodePageText : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    store::DbfFile::create(file, textDef().fields, store::Date{2024, 3, 15});
    store::Table t(textDef(), dir.path(), clock);
    t.open();
    t.append();
    t.setText("BARCODE", "00001");
    t.setText("NAME", "Брат");
    t.post();
  }

  testing_support::TempDir dir;
  // Initialized from `dir`, so it must stay declared after it.
  fs::path file = dir / "text.DBF";
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
};

// Catches StoreError alone: an exception of another type leaves this function and fails the test.
void expectRefused(store::Table& t, const char* field, const char* text) {
  try {
    t.setText(field, text);
    ADD_FAILURE() << "stored text Windows-1251 cannot hold: " << text;
  } catch (const store::StoreError& e) {
    EXPECT_TRUE(faults::hasCyrillic(e.what())) << e.what();
  }
}

using NotIn1251 = CodePageText;

TEST_P(NotIn1251, IsRefusedAndTheRecordStaysAsItWas) {
  const std::string before = testing_support::readBytes(file);
  store::Table t(textDef(), dir.path(), clock);
  t.open();

  t.edit();
  expectRefused(t, "NAME", GetParam());
  EXPECT_EQ(t.text("NAME"), "Брат") << "the edit buffer keeps the old text";
  // Posts the buffer the refusal left alone; the byte comparison at the end requires this post to
  // leave the file unchanged.
  t.post();

  t.append();
  t.setText("BARCODE", "00002");
  expectRefused(t, "name", GetParam());
  // The barcode was already accepted into the new record, so cancel has to drop it, or the file
  // would gain a second record.
  t.cancel();
  t.close();
  EXPECT_EQ(testing_support::readBytes(file), before);
}

// "Брат Ω" has one unsuitable character after four that fit: the whole text must be refused, not
// shortened.
INSTANTIATE_TEST_SUITE_P(Texts, NotIn1251,
                         ::testing::Values("Ω", "😀", "Брат Ω", "Ёжик\u00A0в тумане ✓", "日本"));

using In1251 = CodePageText;

TEST_P(In1251, IsStoredAndReadBackByOtherPrograms) {
  store::Table t(textDef(), dir.path(), clock);
  t.open();
  t.edit();
  t.setText("NAME", GetParam());
  t.post();
  EXPECT_EQ(t.text("NAME"), GetParam());
  t.close();
  auto view = peers::readWithPeer(peers::Reader::Dbfread, file);
  ASSERT_TRUE(view);
  ASSERT_EQ(view->live.size(), 1u);
  EXPECT_EQ(view->live[0].at("NAME"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, In1251, ::testing::Values("€ 5", "№ 7 «Ёлка» — ёжик", "Ђђ Љљ Ўў ™"));

}  // namespace
