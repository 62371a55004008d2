// Editing through a table object: the edit states, what is stored and when, the field
// conversions, deletion and pack; on the dBASE file and on the database, and the bytes of the
// file the dBASE engine writes.
#include <gtest/gtest.h>

#include "store/dbf/dbf_file.h"
#include "store/store_error.h"
#include "tests/store/shop_fixture.h"

using store::Amount;
using store::EditState;
using store::Table;
using store::Value;
using testing_support::ShopFixture;

namespace {

// Edits a cassette table and a client table through table objects, then checks the outcome from
// outside: by a second table object, the raw file or an SQL query. SetUp picks the engine and
// hands it to both objects before they open, and leaves three cassettes and one client to start
// from. The cassettes serve the tests of edit states, moves, deletion and pack; the client, with
// its money and whole-number fields, serves those of conversion and refusal. Tests that need the
// bytes of the file alone have a suite derived from the same fixture.
class TableEdit : public pg_test::OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    // A skip in the base SetUp only returns from that function, so this one has to stop by itself
    // before it touches an engine.
    if (IsSkipped()) return;
    fx.useEngine(GetParam());
    fx.onEngine(t);
    fx.onEngine(c);
    fx.addCassettes(t, {{"1", "Брат"}, {"2", "Брат 2"}, {"3", "Сибирский цирюльник"}});
    c.open();
    c.append();
    c.setText("NOMER", "1001");
    c.setText("FAMILIA", "Иванов");
    // An Amount counts ten-thousandths: -200000 units are the -20 that the tests read back.
    c.setAmount("BALANS", Amount::fromUnits(-200000));
    c.post();
  }
  // What another reader of the file sees now (the dBASE engine).
  std::unique_ptr<store::DbfFile> onDisk(const char* name) {
    return store::DbfFile::open(fx.base() / name, store::DbfFile::Mode::Shared);
  }
  // A field of a cassette as stored, read by a table object of its own.
  std::string stored(const char* code, const char* field) {
    // A new object shares no edit buffer with t or c, so it sees only what was really stored. The
    // marker text tells a missing record from a blank field.
    std::unique_ptr<Table> other = fx.tableOfItsOwn(store::cassetteTableDef());
    return other->locate("BARCODE", code) ? other->text(field) : "<no record>";
  }
  // Must stand before the tables: they are built from its folder and clock, and are destroyed
  // before it.
  ShopFixture fx;
  Table t{store::cassetteTableDef(), fx.base(), fx.clock};
  Table c{store::clientTableDef(), fx.base(), fx.clock};
};

// The bytes of the file itself, for the dBASE engine alone.
class TableFile : public TableEdit {};

TEST_P(TableEdit, APostIsStoredWhenItReturns) {
  ASSERT_TRUE(t.locate("BARCODE", "2"));
  t.edit();
  EXPECT_EQ(t.state(), EditState::Edit);
  // Entering the edit state is not yet a change; only a setter raises the flag.
  EXPECT_FALSE(t.modified());
  t.setText("MESTO", "1001");
  t.setDate("VYDANO", store::Date{2026, 12, 21});
  EXPECT_TRUE(t.modified());
  t.post();
  EXPECT_EQ(t.state(), EditState::Browse);
  EXPECT_EQ(stored("2", "MESTO"), "1001");
  EXPECT_EQ(stored("2", "VYDANO"), "21.12.26");
  if (fx.onDatabase()) return;
  auto file = onDisk("cass.DBF");
  ASSERT_EQ(file->recordCount(), 3u);
  int mesto = file->fieldIndex("mesto");
  // Records count from 0 here, so 1 is barcode 2. The bytes keep the padding to the field's ten
  // characters, which text() leaves out.
  EXPECT_EQ(file->fieldBytes(1, mesto), "1001      ");
  EXPECT_EQ(file->fieldBytes(1, file->fieldIndex("VYDANO")), "20261221");
}

TEST_P(TableFile, TheHeaderTellsOtherReadersTheCodePageCountAndDate) {
  // The header date has to come from the table's clock, so the day is moved first to one the
  // fixture did not use when it made the file.
  fx.clock.setDate(2027, 1, 2);
  t.append();
  t.setText("BARCODE", "4");
  t.post();
  std::string bytes = testing_support::readBytes(fx.base() / "cass.DBF");
  EXPECT_EQ(uint8_t(bytes[0]), 0x03);
  EXPECT_EQ(uint8_t(bytes[1]), 127);  // 2027 - 1900
  EXPECT_EQ(uint8_t(bytes[2]), 1);
  EXPECT_EQ(uint8_t(bytes[3]), 2);
  // The low byte of the record count: three cassettes from SetUp and the one just added.
  EXPECT_EQ(uint8_t(bytes[4]), 4);
  EXPECT_EQ(uint8_t(bytes[28]), 1) << "the production index file CASS.MDX stands beside the table";
  EXPECT_EQ(uint8_t(bytes[29]), 0xC9) << "Windows-1251";
  EXPECT_EQ(uint8_t(bytes.back()), 0x1A);
}

TEST_P(TableEdit, AMoveOrAChangeOfOrderPostsAChangeAndDropsAnUntouchedEdit) {
  ASSERT_TRUE(t.locate("BARCODE", "1"));
  t.edit();
  t.setText("NAME", "Брат (1997)");
  t.setOrder("NAME");
  EXPECT_EQ(t.state(), EditState::Browse);
  EXPECT_EQ(stored("1", "NAME"), "Брат (1997)");
  if (!fx.onDatabase()) {
    // Four letters at one byte each in Windows-1251 and the seven characters of " (1997)" make the
    // 11 bytes compared; the rest of the field is padding.
    EXPECT_EQ(onDisk("cass.DBF")->fieldBytes(0, 1).substr(0, 11), std::string("\xC1\xF0\xE0\xF2 (1997)"));
  }
  t.edit();
  t.next();
  EXPECT_EQ(t.state(), EditState::Browse);
  EXPECT_FALSE(t.modified());
}

TEST_P(TableEdit, AppendCancelAndDelete) {
  ASSERT_TRUE(t.locate("BARCODE", "2"));
  t.append();
  EXPECT_EQ(t.state(), EditState::Insert);
  EXPECT_EQ(t.text("BARCODE"), "");
  t.cancel();
  EXPECT_EQ(t.text("BARCODE"), "2") << "a dropped append returns to where it started";
  EXPECT_EQ(t.recordCount(), 3);

  t.deleteRecord();
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.text("BARCODE"), "3") << "the next record becomes current";
  EXPECT_EQ(stored("2", "NAME"), "<no record>");
  // Deletion only marks the record on both engines; its place is freed by the pack further down.
  if (fx.onDatabase()) {
    EXPECT_EQ(fx.database().value("SELECT count(*) FROM cass WHERE deleted"), "1");
  } else {
    EXPECT_TRUE(onDisk("cass.DBF")->isDeleted(1));
  }
  EXPECT_FALSE(t.locate("BARCODE", "2"));

  EXPECT_THROW(t.pack(), store::StoreError) << "pack needs the table to itself";
  // Exclusive use is asked for while the table is closed and takes hold at the next open. The
  // later close lets the hold go before another table object opens the same table.
  t.close();
  t.setExclusive(true);
  t.open();
  t.pack();
  EXPECT_EQ(t.text("BARCODE"), "1");
  t.last();
  EXPECT_EQ(t.text("BARCODE"), "3");
  t.close();
  EXPECT_EQ(fx.tableOfItsOwn(store::cassetteTableDef())->recordCount(), 2);
  if (fx.onDatabase()) {
    EXPECT_EQ(fx.database().value("SELECT count(*) FROM cass"), "2") << "the pack removed the deleted row";
    return;
  }
  EXPECT_EQ(onDisk("cass.DBF")->recordCount(), 2u);
}

// A table held exclusively keeps every other program off the file. (On the database an
// exclusive user keeps out only another exclusive user: the other counters work on.)
TEST_P(TableFile, ATableHeldExclusivelyKeepsOtherReadersOff) {
  t.close();
  t.setExclusive(true);
  t.open();
  // The pack rewrites the table, and the hold must last through it; only the close that follows
  // may let others in.
  t.pack();
  EXPECT_THROW(onDisk("cass.DBF"), store::StoreError) << "held exclusively, through the pack too";
  t.close();
  EXPECT_NO_THROW(onDisk("cass.DBF"));
}

TEST_P(TableEdit, WritingNeedsTheEditState) {
  t.first();
  EXPECT_THROW(t.setText("NAME", "x"), store::StoreError);
  // No cassette of SetUp lies there, so the view is empty. Edit and delete then throw, while
  // reading a field quietly gives a blank or 0.
  t.setFilterText("Mesto='залог'");
  t.setFiltered(true);
  EXPECT_THROW(t.edit(), store::StoreError) << "an empty view has no record to edit";
  EXPECT_THROW(t.deleteRecord(), store::StoreError);
  EXPECT_EQ(t.text("NAME"), "");
  EXPECT_EQ(t.integer("PRICE"), 0);
}

TEST_P(TableEdit, FieldsReadAndWriteWithTheShopsConversions) {
  c.edit();
  // Twenty characters but 39 bytes of UTF-8: the width is counted in characters of the field, not
  // in bytes of the argument.
  c.setText("FAMILIA", "Константинопольский-");  // as wide as the field
  EXPECT_EQ(c.text("FAMILIA"), "Константинопольский-");
  c.setText("SKIDKA", "10");
  c.setAmount("SUMMNAKOP", Amount::fromUnits(1234567));
  c.setText("DATA_PASP", "1.3.04");
  c.post();
  EXPECT_EQ(c.text("SKIDKA"), "10");
  EXPECT_EQ(c.text("BALANS"), "-20");
  EXPECT_EQ(c.text("SUMMNAKOP"), "123,4567");
  EXPECT_EQ(c.amount("BALANS"), Amount::fromUnits(-200000));
  EXPECT_EQ(c.text("DATA_PASP"), "01.03.04");
  EXPECT_EQ(c.date("DATA_PASP"), (store::Date{2004, 3, 1}));
  EXPECT_EQ(c.text("KASSET"), "") << "a number never written is blank";
  EXPECT_TRUE(c.isBlank("KASSET"));

  // Whole numbers round halves to even.
  c.edit();
  // The field keeps its fraction; only integer() rounds. 2,5 and 3,5 lie halfway and go to 2 and
  // 4, while 2,51 is past the half and goes to 3.
  for (auto [text, whole] : {std::pair{"2,5", 2}, {"3,5", 4}, {"-2,5", -2}, {"2,51", 3}}) {
    c.setText("BALANS", text);
    EXPECT_EQ(c.integer("BALANS"), whole) << text;
  }
  // Dates: the century slides with the clock; blank is blank.
  c.setText("DATA_PASP", "05.05.76");
  EXPECT_EQ(c.date("DATA_PASP")->year, 1976);
  c.setText("DATA_PASP", "05.05.75");
  EXPECT_EQ(c.date("DATA_PASP")->year, 2075);
  c.setText("DATA_PASP", "");
  EXPECT_FALSE(c.date("DATA_PASP").has_value());
  c.cancel();
}

TEST_P(TableEdit, RefusedValuesChangeNothing) {
  c.edit();
  // One reason each: a day that does not exist, an unfilled date mask (an empty string would do),
  // a number too wide, no number at all, a point for the decimal comma, and a character outside
  // Windows-1251.
  const std::pair<const char*, const char*> refused[] = {
      {"DATA_PASP", "31.02.99"}, {"DATA_PASP", "  .  .  "}, {"SKIDKA", "1000"},
      {"SKIDKA", "abc"},         {"BALANS", "12.5"},        {"FAMILIA", "Иванов😀"},
      // Nothing is cut or rounded to fit the field.
      {"FAMILIA", "Константинопольский-Задунайский"}, {"SKIDKA", "2,5"}, {"BALANS", "0,00005"},
  };
  for (auto [field, text] : refused) {
    EXPECT_THROW(c.setText(field, text), store::StoreError) << field << " " << text;
  }
  EXPECT_THROW(c.setAmount("SKIDKA", Amount::fromUnits(5)), store::StoreError) << "0,0005 in a whole field";
  // Gives back the message of the refusal, or "accepted" if nothing was thrown, so that a missing
  // refusal shows up as a plain text difference.
  auto refusal = [&](const char* field, const char* text) {
    try {
      c.setText(field, text);
    } catch (const store::StoreError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // The number has 11 characters for a field of 10.
  EXPECT_EQ(refusal("TELEFON", "8 (495) 123"), "Текст «8 (495) 123» не помещается в поле «TELEFON»: в нём не больше 10 знаков.");
  EXPECT_EQ(refusal("SKIDKA", "2,5"), "Число «2,5» не помещается в поле «SKIDKA»: в нём только целые числа.");
  EXPECT_EQ(refusal("BALANS", "1,00005"),
            "Число «1,00005» не помещается в поле «BALANS»: в нём не больше 4 знаков после запятой.");
  // A refused value must not even mark the edit as changed, or a later move would post it. The
  // post below then leaves the stored values as they were.
  EXPECT_FALSE(c.modified());
  EXPECT_THROW(c.setText("NOSUCH", "1"), store::StoreError);
  EXPECT_THROW(c.setAmount("BALANS", Amount::fromUnits(INT64_MAX)), store::StoreError)
      << "too wide for the field";
  c.post();
  EXPECT_EQ(c.text("FAMILIA"), "Иванов");
  EXPECT_EQ(c.text("BALANS"), "-20");
}

// The derived suite inherits the fixture but not the tests of TableEdit, so each suite needs its
// own line here to be run.
VP_ON_BOTH_ENGINES(TableEdit);
VP_ON_DBASE_ONLY(TableFile);

}  // namespace
