// The shared view of a table object: orders, filters, ranges, moves, locate and positions,
// and what of it survives closing and reopening; the same over the dBASE file and over the
// PostgreSQL engine, which hold the records differently and must show them alike.
#include <gtest/gtest.h>

#include "store/store_error.h"
#include "tests/store/shop_fixture.h"

using store::Bookmark;
using store::LocateOptions;
using store::RangeBound;
using store::Table;
using store::Value;
using testing_support::CassetteRow;
using testing_support::ShopFixture;
using Codes = std::vector<std::string>;

namespace {

// Runs each test below against the engine named by GetParam(). The six cassettes are inserted out
// of barcode order, so physical order, 5 3 1 4 2 6, differs from the default one. Values are
// chosen for their edges: СКЛАД in capitals, a quote inside 12'3, a wear count of exactly 80 and
// blank dates.
class TableView : public pg_test::OnBothEngines {
 protected:
  // A skip raised in the base SetUp returns only from that function, so this one must test
  // IsSkipped() itself before it touches the engine. The engine is chosen first, then the table is
  // attached to it, and only then are rows added.
  void SetUp() override {
    OnBothEngines::SetUp();
    if (IsSkipped()) return;
    fx.useEngine(GetParam());
    fx.onEngine(t);
    fx.addCassettes(t, {
        {"5", "Матрица", "20", "фантастика", "81", "10.01.25", "склад", ""},
        {"3", "Ёлки", "9", "новинки", "80", "01.12.26", "1001", "21.12.26"},
        {"1", "мастер и Маргарита", "10", "НОВИНКИ", "3", "01.12.26", "залог", "20.12.26"},
        {"4", "Еловая аллея", "15", "комедии", "0", "", "СКЛАД", ""},
        {"2", "Avatar", "100", "фантастика", "120", "05.05.99", "12'3", "01.01.26"},
        {"6", "аист", "10,5", "детские", "7", "07.07.07", "склад", "22.12.26"},
    });
  }
  // Must stay declared before t: members are built in declaration order, and the initializer of t
  // calls fx.base() and uses fx.clock. Destruction runs in reverse, so t goes first.
  ShopFixture fx;
  Table t{store::cassetteTableDef(), fx.base(), fx.clock};
};

TEST_P(TableView, OrdersSortAsARussianReaderExpects) {
  EXPECT_EQ(fx.codes(t), (Codes{"1", "2", "3", "4", "5", "6"})) << "the default order is BARCODE";
  t.setOrder("name");  // field names in any case
  // Latin before Cyrillic, case ignored, Ё sorted with Е.
  EXPECT_EQ(fx.codes(t), (Codes{"2", "6", "3", "4", "1", "5"})) << "Ёлки before Еловая";
  t.setOrder("PRICE");  // numbers by value, not by text
  EXPECT_EQ(fx.codes(t), (Codes{"3", "1", "6", "4", "5", "2"}));
  // Cassettes 3 and 1 share 01.12.26; the tie comes out in the order in which they were added, 3
  // before 1.
  t.setOrder("POSTUP");  // a blank date before every date; 05.05.99 is 1999
  EXPECT_EQ(fx.codes(t), (Codes{"4", "2", "6", "5", "3", "1"}));
  t.setOrder("");
  EXPECT_EQ(fx.codes(t), (Codes{"5", "3", "1", "4", "2", "6"})) << "physical order";
  EXPECT_THROW(t.setOrder("SROKK"), store::StoreError);
}

TEST_P(TableView, ChangeOfOrderKeepsTheCurrentRecordAndDropsTheRange) {
  ASSERT_TRUE(t.locate("BARCODE", "4"));
  t.setOrder("NAME");
  EXPECT_EQ(t.text("BARCODE"), "4");
  // A range applies to the field of the current order, here NAME, so it has to be set after
  // setOrder.
  t.setRange({Value::text("а")}, RangeBound{Value::text("ё"), true});
  EXPECT_TRUE(t.hasRange());
  t.setOrder("NAME");  // the order it already has: nothing changes
  EXPECT_TRUE(t.hasRange());
  // Really changing the order drops the range, since its bounds were values of NAME and mean
  // nothing for BRALI. All six records are visible again.
  t.setOrder("BRALI");
  EXPECT_FALSE(t.hasRange());
  EXPECT_EQ(t.recordCount(), 6);
}

struct FilterCase {
  const char* expression;
  Codes visible;  // in BARCODE order
};

TEST_P(TableView, FiltersOfTheShop) {
  const FilterCase cases[] = {
      {"Mesto='склад'", {"4", "5", "6"}},   // "СКЛАД" too: text ignores case
      {"Mesto<>'склад'", {"1", "2", "3"}},
      {"Mesto='залог'", {"1"}},
      {"Brali>80", {"2", "5"}},             // 80 itself is not worn
      {"Polka='новинки'", {"1", "3"}},
      {"price<10", {"3"}},
      {"PRICE = 10,5", {"6"}},
      {"  mEsTo  =  'склад   ' ", {"4", "5", "6"}},
  };
  // Filtering stays on from the first pass, so from the second one setFilterText alone has to
  // refresh the view. The codes are compared in sequence, which relies on the default BARCODE
  // order.
  for (const FilterCase& c : cases) {
    t.setFilterText(c.expression);
    t.setFiltered(true);
    EXPECT_EQ(fx.codes(t), c.visible) << c.expression;
    EXPECT_EQ(t.recordCount(), int(c.visible.size())) << c.expression;
  }
  t.setFiltered(false);
  EXPECT_EQ(t.recordCount(), 6);
  t.setFilterText("Mesto='склад'");
  // Three different refusals: a constant without quotes, a field the table does not have, and text
  // that is no number compared with a numeric field.
  EXPECT_THROW(t.setFilterText("Mesto=склад"), store::StoreError);
  EXPECT_THROW(t.setFilterText("Mestoo='склад'"), store::StoreError);
  EXPECT_THROW(t.setFilterText("Brali>'много'"), store::StoreError);
  EXPECT_EQ(t.filterText(), "Mesto='склад'") << "a refused filter leaves the last one";
}

// Swaps two complementary filters while records change, so a result remembered for one filter must
// not be reused after an edit or a delete made under the other.
TEST_P(TableView, SwitchingBetweenFiltersSeesEveryChangeOfRecords) {
  t.setFilterText("Mesto='склад'");
  t.setFiltered(true);
  EXPECT_EQ(t.recordCount(), 3);
  t.setFilterText("Mesto<>'склад'");
  EXPECT_EQ(t.recordCount(), 3);
  // Under this filter the view holds 1, 2, 3, so first() lands on cassette 1. Posting its new
  // place takes it out of this view and into the other one, which was counted as 3 before the edit
  // and must now show 4 records.
  t.first();
  t.edit();
  t.setText("MESTO", "склад");  // cassette 1 comes back while the other filter is on
  t.post();
  t.setFilterText("Mesto='склад'");
  EXPECT_EQ(fx.codes(t), (Codes{"1", "4", "5", "6"}));
  // Cassette 1 now heads this view and is the one deleted. It must be absent from both filters
  // afterwards, leaving 2, 3 and 4, 5, 6.
  t.first();
  t.deleteRecord();
  t.setFilterText("Mesto<>'склад'");
  EXPECT_EQ(fx.codes(t), (Codes{"2", "3"}));
  t.setFilterText("Mesto='склад'");
  EXPECT_EQ(fx.codes(t), (Codes{"4", "5", "6"}));
}

TEST_P(TableView, CaseOfFilterTextMattersOnlyWhenTheFlagIsOff) {
  t.setFilterText("Mesto='склад'");
  t.setFiltered(true);
  // The flag acts on the filter already in force, without setting its text again: cassette 4,
  // stored as СКЛАД, drops out and returns when the flag is restored.
  t.setCaseInsensitiveFilter(false);
  EXPECT_EQ(fx.codes(t), (Codes{"5", "6"}));
  t.setCaseInsensitiveFilter(true);
  EXPECT_EQ(fx.codes(t), (Codes{"4", "5", "6"}));
}

// Builds the condition from a field, an operator and a value instead of text, so quotes in the
// value need no escaping by the caller.
TEST_P(TableView, AFilterValueFromTheUserIsComparedCharacterForCharacter) {
  t.setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal, Value::text("12'3")));
  t.setFiltered(true);
  EXPECT_EQ(fx.codes(t), (Codes{"2"}));
  // A value that tries to be an expression is only a value.
  t.setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal, Value::text("x' or Mesto<>'")));
  EXPECT_EQ(t.recordCount(), 0);
  // Text the table's code page cannot hold equals nothing.
  t.setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal, Value::text("😀")));
  EXPECT_EQ(t.recordCount(), 0);
  // An empty view reports the end at once, so a loop that runs until eof() does not enter its
  // body.
  EXPECT_TRUE(t.eof());
}

TEST_P(TableView, RangesOnTheIssueDate) {
  // Leaves cassettes 2, 3 and 1, issued on 01.01.26, 21.12.26 and 20.12.26. The ranges that follow
  // narrow this filtered set, so filter and range apply together.
  t.setFilterText("Mesto<>'склад'");
  t.setFiltered(true);
  t.setOrder("VYDANO");
  store::Date today{2026, 12, 21};
  // The flag in a bound says whether the bound itself is included. With both ends at 21.12.26 and
  // included, the range is that single day.
  t.setRange({Value::date(today), true}, RangeBound{Value::date(today), true});
  EXPECT_EQ(fx.codes(t), (Codes{"3"})) << "issued today and out";
  // Blank dates sort before every date, so a start at the earliest valid date shuts them out. The
  // end is excluded, which drops cassette 3 and keeps 20.12.26.
  t.setRange({Value::date(store::Date{1, 1, 1}), true}, RangeBound{Value::date(today), false});
  EXPECT_EQ(fx.codes(t), (Codes{"2", "1"})) << "issued before today, blank dates left out";
  t.setFiltered(false);
  // The bound may be given as text and is compared as a date. With the filter off, 22.12.26 on
  // cassette 6 is the one date after the 21st.
  t.setRange({Value::text("21.12.26"), false}, std::nullopt);
  EXPECT_EQ(fx.codes(t), (Codes{"6"})) << "a start without an end, exclusive";
  t.close();
  t.open();
  EXPECT_FALSE(t.hasRange());
  EXPECT_EQ(t.recordCount(), 6);
  // Physical order has no key field for a range to apply to, so setRange refuses. The extra
  // parentheses keep the commas from splitting the macro argument.
  EXPECT_THROW((t.setOrder(""), t.setRange({Value::text("a")}, std::nullopt)), store::StoreError);
}

TEST_P(TableView, MovesThroughTheView) {
  t.setFilterText("Mesto='склад'");
  t.setFiltered(true);
  t.first();
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.text("BARCODE"), "4");
  t.prior();
  EXPECT_EQ(t.text("BARCODE"), "4") << "stepping back from the first stays there";
  t.next();
  t.next();
  // Standing on the last record is not yet the end. eof() turns true only when next() fails to
  // move, and the current record then stays the last one, so its fields can still be read.
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.text("BARCODE"), "6");
  t.next();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.text("BARCODE"), "6");
  t.last();
  t.prior();
  EXPECT_EQ(t.text("BARCODE"), "5");
}

TEST_P(TableView, WhatSurvivesCloseAndReopen) {
  t.setOrder("NAME");
  t.setFilterText("Polka='новинки'");
  t.setFiltered(true);
  t.setCaseInsensitiveFilter(true);
  t.last();
  t.edit();
  // The cancelled name must leave no trace: Latin sorts before Cyrillic, so had "zzz" been kept,
  // cassette 1 would be first after reopening instead of 3.
  t.setText("NAME", "zzz");
  t.cancel();
  t.close();
  EXPECT_FALSE(t.isOpen());
  t.open();
  EXPECT_EQ(t.order(), "NAME");
  EXPECT_EQ(t.filterText(), "Polka='новинки'");
  EXPECT_TRUE(t.filtered());
  EXPECT_EQ(t.state(), store::EditState::Browse);
  EXPECT_EQ(t.text("BARCODE"), "3") << "reopened at the first record of the view: Ёлки before мастер";
  t.open();  // opening an open table changes nothing
  EXPECT_EQ(t.recordCount(), 2);
}

TEST_P(TableView, LocateIgnoresCaseAndFindsTheFirstInTheOrder) {
  t.setOrder("NAME");
  EXPECT_TRUE(t.locate("NAME", "МА", LocateOptions{true, true}));
  EXPECT_EQ(t.text("BARCODE"), "1") << "мастер comes before Матрица";
  EXPECT_TRUE(t.locate("name", "МАТРИЦА"));
  EXPECT_EQ(t.text("BARCODE"), "5");
  // The default options ignore case but want the whole value, and a failed search leaves the
  // cursor where it was.
  EXPECT_FALSE(t.locate("NAME", "Матр")) << "without partial key the whole value must match";
  EXPECT_EQ(t.text("BARCODE"), "5") << "nothing found: nothing moves";
  EXPECT_TRUE(t.locate("NAME", "ёлки"));
  EXPECT_EQ(t.text("BARCODE"), "3");
  EXPECT_FALSE(t.locate("NAME", "елки")) << "Ё sorts with Е but is another letter";
  EXPECT_FALSE(t.locate("NAME", "матрица", LocateOptions{false, false}));

  // Searches by a field other than the one that orders the view. Both 1 and 5 start with "ма", and
  // the lower barcode wins.
  t.setOrder("BARCODE");
  EXPECT_TRUE(t.locate("NAME", "ма", LocateOptions{true, true}));
  EXPECT_EQ(t.text("BARCODE"), "1");
  // Field names are separated by semicolons; spaces and a trailing semicolon are tolerated. All
  // the values must match in one record: 4 is in СКЛАД, while 3 is at 1001 and so fails below. The
  // number of values must equal the number of fields.
  EXPECT_TRUE(t.locate("BARCODE; MESTO;", {Value::text("4"), Value::text("склад")}));
  EXPECT_FALSE(t.locate("BARCODE;MESTO", {Value::text("3"), Value::text("склад")}));
  EXPECT_TRUE(t.locate("PRICE", Value::text("10,5")));
  EXPECT_EQ(t.text("BARCODE"), "6");
  EXPECT_THROW(t.locate("BARCODE;MESTO", {Value::text("3")}), store::StoreError);

  t.setFilterText("Mesto='склад'");
  t.setFiltered(true);
  EXPECT_FALSE(t.locate("BARCODE", "3")) << "a record the filter hides is not found";
  // Repeats the search under another order, because a hidden record must stay hidden whether or
  // not the searched field is the one that orders the view.
  t.setOrder("NAME");
  EXPECT_FALSE(t.locate("BARCODE", "3"));
  EXPECT_TRUE(t.locate("BARCODE", "4"));
  t.setFiltered(false);
  // The search starts at the top of the view, not at the current record: from cassette 4, Еловая
  // аллея, a search going forward would meet Матрица first.
  EXPECT_TRUE(t.locate("POLKA", "Фантастика"));
  EXPECT_EQ(t.text("BARCODE"), "2") << "the first in the order of the view: Avatar before Матрица";
}

TEST_P(TableView, SavedPositionsOutliveCloseReopenAndOrder) {
  t.setOrder("");
  ASSERT_TRUE(t.locate("BARCODE", "4"));
  // Taken in physical order and used under NAME after a reopen, so it must identify the record
  // itself and not its place in the view.
  Bookmark b = t.bookmark();
  t.close();
  t.open();
  t.setOrder("NAME");
  t.first();
  ASSERT_TRUE(t.gotoBookmark(b));
  EXPECT_EQ(t.text("BARCODE"), "4");
  // An empty bookmark is refused without an exception and without moving.
  EXPECT_FALSE(t.gotoBookmark(Bookmark{}));
  EXPECT_EQ(t.text("BARCODE"), "4");
  t.setFilterText("Mesto='залог'");
  // The filter hides the current cassette 4, so the cursor moves to the one visible record, 1, and
  // stays there when the bookmark is refused.
  t.setFiltered(true);
  EXPECT_FALSE(t.gotoBookmark(b)) << "a record outside the view is not returned to";
  EXPECT_EQ(t.text("BARCODE"), "1");
}

VP_ON_BOTH_ENGINES(TableView);

}  // namespace
