// The cassette table object checked against a plain model: random edits, appends, deletes,
// orders, filters, ranges, locates, positions and moves, with the view, the current record
// and eof/bof compared after every step; and the single faults such a walk turned up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>

#include "platform/code_page.h"
#include "store/store_error.h"
#include "tests/store/shop_fixture.h"

using store::Date;
using store::EditState;
using store::Filter;
using store::LocateOptions;
using store::RangeBound;
using store::Table;
using store::Value;
using testing_support::CassetteRow;
using testing_support::ShopFixture;

namespace {

// Checks the cassette table against known answers for single awkward cases, and then against a
// simple model under random work. The model keeps all records in a vector, where the index is the
// record number, and works out its view afresh by filtering and sorting whenever it is asked. Walk
// draws one operation at a time, applies it to the table and the model, and compares what both
// show. The text helpers carry the rules of case, blanks and ё that the model and the sort test
// share, so this one is declared ahead of the first test that uses it.
std::u32string u32(std::string_view utf8);
int weightCompare(const std::u32string& a, const std::u32string& b);

class TableCorners : public pg_test::OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (IsSkipped()) return;
    // The engine is settled before the table opens. The table holds no rows yet: each test fills
    // it in its own way.
    fx.useEngine(GetParam());
    fx.onEngine(t);
  }
  ShopFixture fx;
  Table t{store::cassetteTableDef(), fx.base(), fx.clock};
};

// Deleting while a new record is being inserted must only drop the insert: the record that
// was current before the append is not the one being inserted.
TEST_P(TableCorners, DeleteDuringAnInsertDropsOnlyTheInsert) {
  fx.addCassettes(t, {{"1", "Брат"}, {"2", "Брат 2"}});
  ASSERT_TRUE(t.locate("BARCODE", "2"));
  t.append();
  t.setText("BARCODE", "9");
  // In the insert state this has to act as cancel() does. Barcode 2 was current before the append
  // and must survive.
  t.deleteRecord();
  EXPECT_EQ(t.state(), EditState::Browse);
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(fx.codes(t), (std::vector<std::string>{"1", "2"}));
}

TEST_P(TableCorners, NoCurrentRecordNumberWhileInserting) {
  fx.addCassettes(t, {{"1", "Брат"}});
  t.first();
  t.append();
  // The new record gets its number when it is posted, and the previous record's number must not be
  // given out in its place.
  EXPECT_FALSE(t.currentRecord().has_value());
}

// A number that has no decimal text (not a number, infinity), located on a text field in that
// field's own order: run apart, since reading the key that cannot be made may bring the
// program down.
TEST_P(TableCorners, LocatingANumberWithoutDigitsOnATextOrderFindsNothing) {
  fx.addCassettes(t, {{"1", "Брат"}, {"0", "Брат 2"}});
  for (double n : {std::nan(""), HUGE_VAL}) {
    // The statement runs in a process of its own, so a crash there fails this check and leaves the
    // other tests running. Exit code 0 means that nothing was found and the current record stayed
    // the first in the order, "0", though it was added second.
    EXPECT_EXIT(
        {
          t.first();
          bool found = t.locate("BARCODE", Value::number(n));
          std::exit(!found && t.text("BARCODE") == "0" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << n;
  }
}

// Records as another program wrote them into the file: for the dBASE engine alone.
class TableFileCorners : public TableCorners {};

// A table file written byte by byte after the empty one the fixture made: each record from
// (field, bytes) cells, the bytes as another program may have written them.
void writeRecords(const std::filesystem::path& file, const store::TableDef& def,
                  const std::vector<std::vector<std::pair<std::string, std::string>>>& records) {
  std::string bytes = testing_support::readBytes(file);
  // The end mark has to go, for the records follow the header directly; it is put back after the
  // last one.
  if (!bytes.empty() && bytes.back() == 0x1A) bytes.pop_back();
  for (const auto& cells : records) {
    // Each record opens with its deletion mark, and a blank there means a live record.
    std::string rec(1, ' ');
    for (const store::FieldDef& f : def.fields) {
      std::string cell(size_t(f.width), ' ');
      // Text stands at the left of its field and other values at the right, as dBASE keeps them. A
      // field not named stays blank. A value must not be longer than its field, since the
      // subtraction is unsigned.
      for (const auto& [name, value] : cells)
        if (name == f.name) cell = f.type == store::FieldType::Character
                                       ? value + std::string(size_t(f.width) - value.size(), ' ')
                                       : std::string(size_t(f.width) - value.size(), ' ') + value;
      rec += cell;
    }
    bytes += rec;
  }
  bytes.push_back(0x1A);
  uint32_t n = uint32_t(records.size());
  // The header keeps the count in bytes 4 to 7, low byte first: 10000 is 0x2710 and is written as
  // 10 27 00 00. The old count is replaced and not added to, so the file must hold no records
  // beforehand.
  for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = char((n >> (8 * i)) & 0xFF);
  testing_support::writeBytes(file, bytes);
}

// Another program may write a zero balance as "-0.0000". It equals 0 and must sort with the
// other zeros in record order; the walk through the order must still reach every record.
TEST_P(TableFileCorners, ANegativeZeroSortsWithTheZerosAndTheWalkEnds) {
  writeRecords(fx.base() / "client.DBF", store::clientTableDef(),
               {{{"NOMER", "1"}, {"BALANS", "0.0000"}},
                {{"NOMER", "2"}, {"BALANS", "-0.0000"}},
                {{"NOMER", "3"}, {"BALANS", "5.0000"}}});
  Table c{store::clientTableDef(), fx.base(), fx.clock};
  c.setOrder("BALANS");
  c.open();
  std::vector<std::string> seen;
  // The limit of 10 turns a walk that never reaches eof into a failed comparison instead of a
  // hang.
  for (c.first(); !c.eof() && seen.size() < 10; c.next()) seen.push_back(c.text("NOMER"));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_TRUE(c.locate("NOMER", "2"));
  // Rows count from 0. The negative zero keeps its place between record 1 and the 5, as record
  // order among equals demands.
  EXPECT_EQ(c.rowOfCurrent(), 1);
}

// From 10,000 records the tags are built side by side; the orders must be those of a plain
// sort, equal keys in record order, whichever way they were built.
TEST_P(TableFileCorners, TagsBuiltSideBySideAtOpenSortAsAPlainSort) {
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  // A fixed seed gives the same raw numbers on each run.
  std::mt19937 rng(7);
  // Chosen to tie or nearly tie: some differ only in case or in ё against е, and the long titles
  // are alike for their first 30 letters, so a comparison of the beginnings alone would misplace
  // them.
  const char* titles[] = {"Брат", "брат", "Ёлки", "елки", "Приключения Шерлока Холмса: Сокровища",
                          "", "Приключения Шерлока Холмса: Собака", "приключения шерлока холмса: собака"};
  for (int i = 0; i < 10000; ++i) {
    std::string price = std::to_string(rng() % 50) + "." + std::to_string(10 + rng() % 90);
    rows.push_back({{"BARCODE", std::to_string(rng() % 5000)},
                    {"NAME", platform::CodePage::windows1251().fromUtf8(titles[rng() % 8]).value()},
                    {"PRICE", rng() % 10 ? price : ""},
                    {"POSTUP", rng() % 10 ? "20260" + std::to_string(1 + rng() % 9) + "1" + std::to_string(rng() % 10) : ""}});
  }
  writeRecords(fx.base() / "cass.DBF", store::cassetteTableDef(), rows);
  for (const char* field : {"NAME", "PRICE"}) {
    SCOPED_TRACE(field);
    // The order is chosen while the table is closed, so that open() itself has to bring it up.
    t.close();
    t.setOrder(field);
    t.open();
    ASSERT_EQ(t.recordCount(), 10000);
    int fi = t.fieldIndex(field);
    for (int row = 1; row < t.recordCount(); ++row) {
      // The record numbers decide between equal keys; without them a sort that shuffles ties would
      // pass.
      uint32_t a = t.recordAtRow(row - 1), b = t.recordAtRow(row);
      std::string x = t.textAt(row - 1, fi), y = t.textAt(row, fi);
      bool ordered;
      if (std::string_view(field) == "PRICE") {
        // The table shows a decimal comma and stod is given a point. A blank counts as -1; the
        // lowest price made above is 0.10, so blanks come first just as they would when counted as
        // 0.
        double p = x.empty() ? -1 : std::stod(x.replace(x.find(',') == std::string::npos ? x.size() : x.find(','), x.find(',') == std::string::npos ? 0 : 1, "."));
        double q = y.empty() ? -1 : std::stod(y.replace(y.find(',') == std::string::npos ? y.size() : y.find(','), y.find(',') == std::string::npos ? 0 : 1, "."));
        ordered = p < q || (p == q && a < b);
      } else if (std::string_view(field) == "POSTUP") {
        auto key = [](const std::string& d) { return d.empty() ? std::string() : d.substr(6, 2) + d.substr(3, 2) + d.substr(0, 2); };
        ordered = key(x) < key(y) || (key(x) == key(y) && a < b);
      } else {
        int c = weightCompare(u32(x), u32(y));
        ordered = c < 0 || (c == 0 && a < b);
      }
      ASSERT_TRUE(ordered) << "rows " << row - 1 << ", " << row << ": " << x << " / " << y;
    }
  }
}

// ---------------------------------------------------------------- the model

std::u32string u32(std::string_view utf8) {
  std::u32string out;
  // nextUtf8 moves pos on past the character it reads, which ends the loop. Its result is used
  // unchecked, so the input must be valid UTF-8.
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(*platform::nextUtf8(utf8, pos));
  return out;
}

std::string utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) platform::appendUtf8(out, c);
  return out;
}

char32_t lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= U'А' && c <= U'Я') return c + 0x20;
  // Ё lies outside the run from А to Я in Unicode, so the shift by 0x20 does not cover it.
  if (c == U'Ё') return U'ё';
  return c;
}

// Order as a Russian reader expects: case ignored, ё with е, blank first.
char32_t sortChar(char32_t c) {
  c = lower(c);
  return c == U'ё' ? U'е' : c;
}

std::u32string trimRight(std::u32string s) {
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return s;
}

// Folds case alone and leaves ё apart from е. Equality in filters and locates goes by this, while
// the sort order treats the two letters as one.
std::u32string folded(std::u32string s, bool on) {
  if (on)
    for (char32_t& c : s) c = lower(c);
  return s;
}

// Compares by sort characters, the shorter as if padded with blanks.
int weightCompare(const std::u32string& a, const std::u32string& b) {
  // Runs to the longer length, so "аб" and "аб  " compare as equal and an empty text equals one of
  // blanks only.
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char32_t x = sortChar(i < a.size() ? a[i] : U' '), y = sortChar(i < b.size() ? b[i] : U' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int byteCompare(const std::u32string& a, const std::u32string& b) {
  // Compares the Windows-1251 bytes as unsigned values: capitals come before small letters, and Ё
  // and ё come before А. Both texts must have a form in that code page, for the results are used
  // unchecked.
  const auto& page = platform::CodePage::windows1251();
  return page.fromUtf8(utf8(a))->compare(*page.fromUtf8(utf8(b)));
}

// The numbers index kName, kWidth and the cells of a record, and also name the model's order, so
// all of them must keep this sequence.
enum F { BARCODE, NAME, PRICE, POLKA, BRALI, POSTUP, MESTO, VYDANO, kFields };
const char* const kName[kFields] = {"BARCODE", "NAME", "PRICE", "POLKA", "BRALI", "POSTUP", "MESTO", "VYDANO"};
const size_t kWidth[kFields] = {10, 40, 8, 30, 6, 8, 10, 8};
bool isText(int f) { return f == BARCODE || f == NAME || f == POLKA || f == MESTO; }
bool isDate(int f) { return f == POSTUP || f == VYDANO; }

// One field's value as stored: text without its blanks beyond the width, a number (PRICE in kopecks), a date.
struct Cell {
  std::u32string text;
  std::optional<int64_t> number;
  std::optional<Date> date;
  bool operator==(const Cell&) const = default;
};

struct Rec {
  // Indexed by F. Which member of a cell counts depends on the field; an optional without a value
  // is a blank field.
  Cell cell[kFields];
  bool deleted = false;
};

// Makes one number for comparing: 1 March 2026 becomes 20260301 and 1250 kopecks become 12.5. A
// blank stays without a value, because orders and locates treat it differently.
std::optional<double> numberOf(const Rec& r, int f) {
  if (isDate(f)) {
    if (!r.cell[f].date) return std::nullopt;
    const Date& d = *r.cell[f].date;
    return double(d.year * 10000 + d.month * 100 + d.day);
  }
  if (!r.cell[f].number) return std::nullopt;
  return f == PRICE ? double(*r.cell[f].number) / 100 : double(*r.cell[f].number);
}

// Where a blank field sorts: a blank date before every date, a blank number as 0.
double blankKey(int f) { return isDate(f) ? -HUGE_VAL : 0.0; }

// The text the table should show. For prices, 1200 gives "12", 1250 gives "12,5" and 1205 gives
// "12,05": a zero at the end is dropped, one right after the comma is kept. The prices used here
// are not negative.
std::string cellText(const Cell& c, int f) {
  if (isText(f)) return utf8(trimRight(c.text));
  if (isDate(f)) return c.date ? c.date->shortText() : "";
  if (!c.number) return "";
  if (f != PRICE) return std::to_string(*c.number);
  std::string s = std::to_string(*c.number / 100);
  int k = int(*c.number % 100);
  if (k) s += "," + std::to_string(k / 10) + (k % 10 ? std::to_string(k % 10) : "");
  return s;
}

// A key value of a range or a locate, as the model reads it.
struct KeyValue {
  std::u32string text;           // text fields: the value itself
  std::optional<double> number;  // numbers and dates (YYYYMMDD); none for blank
};

// <0, 0, >0: the record's key against a range key (text keys cut to the width, blank-padded).
int keyCompare(const Rec& r, int f, const KeyValue& k) {
  if (isText(f)) {
    // MESTO holds ten characters, so "складской1234" is compared as "складской1".
    std::u32string key = k.text.substr(0, std::min(k.text.size(), kWidth[f]));
    return weightCompare(r.cell[f].text, key);
  }
  auto v = numberOf(r, f);
  // A blank number takes part as 0, so a range starting at 0 includes blank fields; a blank date
  // lies below any real date.
  double a = v ? *v : blankKey(f), b = k.number ? *k.number : blankKey(f);
  return a < b ? -1 : (a > b ? 1 : 0);
}

struct ModelFilter {
  // Builds the table's filter, while passes states the same condition for the model. The two must
  // be changed together.
  std::function<Filter()> make;
  std::function<bool(const Rec&, bool ci)> passes;
};

bool textEquals(const std::u32string& field, const std::u32string& constant, bool ci) {
  return folded(trimRight(field), ci) == folded(trimRight(constant), ci);
}

// The list is built once, and the index of an entry is the filter number that the model and the
// walk use.
const std::vector<ModelFilter>& filters() {
  static const std::vector<ModelFilter> list = [] {
    auto eq = [](int f, std::u32string c) {
      // The field and the constant are captured by value, since the condition is called long after
      // this builder has returned.
      return [f, c](const Rec& r, bool ci) { return textEquals(r.cell[f].text, c, ci); };
    };
    auto text = [](std::string s) { return [s] { return Filter::parse(s); }; };
    std::vector<ModelFilter> l;
    l.push_back({text("Mesto='склад'"), eq(MESTO, U"склад")});
    // A blank text differs from the constant and passes. A blank number or date below fails any
    // comparison, even the unequal one on Vydano.
    l.push_back({text("Mesto<>'склад'"), [](const Rec& r, bool ci) { return !textEquals(r.cell[MESTO].text, U"склад", ci); }});
    l.push_back({text("Mesto='залог'"), eq(MESTO, U"залог")});
    l.push_back({text("Polka='новинки'"), eq(POLKA, U"новинки")});
    l.push_back({text("Brali>80"), [](const Rec& r, bool) { return r.cell[BRALI].number && *r.cell[BRALI].number > 80; }});
    l.push_back({text("Price<5"), [](const Rec& r, bool) { return r.cell[PRICE].number && *r.cell[PRICE].number < 500; }});
    // With case ignored the sort order decides, otherwise the bytes. "Е" passes in the first way,
    // as е comes after б, and fails in the second, as a capital's byte is below that of a small
    // letter.
    l.push_back({text("Name>'б'"), [](const Rec& r, bool ci) {
                   auto v = trimRight(r.cell[NAME].text);
                   return (ci ? weightCompare(v, U"б") : byteCompare(v, U"б")) > 0;
                 }});
    // Here ё tells the two ways apart: it weighs the same as Е and fails, but its byte is lower
    // and passes.
    l.push_back({text("Name<'Е'"), [](const Rec& r, bool ci) {
                   auto v = trimRight(r.cell[NAME].text);
                   return (ci ? weightCompare(v, U"Е") : byteCompare(v, U"Е")) < 0;
                 }});
    l.push_back({text("Name='аё'"), eq(NAME, U"аё")});
    // The constant contains an apostrophe, so this filter is built from its parts and not from
    // quoted text.
    l.push_back({[] { return Filter::compare("MESTO", store::CompareOp::Equal, Value::text("10'01")); }, eq(MESTO, U"10'01")});
    l.push_back({text("Postup>'01.03.26'"), [](const Rec& r, bool) { return r.cell[POSTUP].date && *r.cell[POSTUP].date > Date{2026, 3, 1}; }});
    l.push_back({text("Vydano<>'21.12.26'"), [](const Rec& r, bool) { return r.cell[VYDANO].date && *r.cell[VYDANO].date != Date{2026, 12, 21}; }});
    return l;
  }();
  return list;
}

// During an insert cur still holds the record that was current before, and buf holds the new one.
// buf counts only outside the browse state. A record keeps its index until a pack, which is why
// deletion only sets a mark.
struct Model {
  std::vector<Rec> recs;
  int order = BARCODE;  // -1: physical
  int filter = -1;
  bool filtered = false, ci = true;
  struct Range {
    KeyValue start;
    bool startIncl = true;
    std::optional<KeyValue> end;
    bool endIncl = true;
  };
  std::optional<Range> range;
  std::optional<uint32_t> cur;
  bool eof = true, bof = true;
  EditState state = EditState::Browse;
  bool modified = false;
  Rec buf;
  std::optional<uint32_t> beforeInsert;

  bool visible(uint32_t r) const {
    const Rec& rec = recs[r];
    if (rec.deleted) return false;
    if (filtered && filter >= 0 && !filters()[size_t(filter)].passes(rec, ci)) return false;
    // A range is on the key of the order, so in physical order it has no effect.
    if (range && order >= 0) {
      int c = keyCompare(rec, order, range->start);
      // An inclusive start drops only keys below it, an exclusive one drops equal keys too. The
      // end below mirrors this.
      if (range->startIncl ? c < 0 : c <= 0) return false;
      if (range->end) {
        c = keyCompare(rec, order, *range->end);
        if (range->endIncl ? c > 0 : c >= 0) return false;
      }
    }
    return true;
  }
  bool before(uint32_t a, uint32_t b) const {
    if (order >= 0) {
      int c;
      if (isText(order)) {
        c = weightCompare(recs[a].cell[order].text, recs[b].cell[order].text);
      } else {
        auto x = numberOf(recs[a], order), y = numberOf(recs[b], order);
        double p = x ? *x : blankKey(order), q = y ? *y : blankKey(order);
        c = p < q ? -1 : (p > q ? 1 : 0);
      }
      if (c) return c < 0;
    }
    // Equal keys fall back to the record number, so there is just one right sequence for the table
    // to match.
    return a < b;
  }
  std::vector<uint32_t> view() const {
    std::vector<uint32_t> v;
    for (uint32_t r = 0; r < recs.size(); ++r)
      if (visible(r)) v.push_back(r);
    std::stable_sort(v.begin(), v.end(), [&](uint32_t a, uint32_t b) { return before(a, b); });
    return v;
  }
  // Gives -1 both for no record and for one that the filter, the range or a deletion keeps out of
  // the view.
  int rowOf(std::optional<uint32_t> r) const {
    if (!r) return -1;
    auto v = view();
    auto it = std::find(v.begin(), v.end(), *r);
    return it == v.end() ? -1 : int(it - v.begin());
  }

  void first() {
    // Comes before the view is taken: posting a pending change can move a record, add one or take
    // one out.
    checkBrowse();
    auto v = view();
    // bof is set even when there are records; eof only when there are none. last() is the mirror
    // of this.
    bof = true;
    eof = v.empty();
    cur = v.empty() ? std::nullopt : std::optional<uint32_t>(v.front());
  }
  void last() {
    checkBrowse();
    auto v = view();
    eof = true;
    bof = v.empty();
    cur = v.empty() ? std::nullopt : std::optional<uint32_t>(v.back());
  }
  void step(int d) {
    checkBrowse();
    auto v = view();
    if (v.empty()) {
      eof = bof = true;
      return;
    }
    // With no current record in the view, a step in either direction lands on the first row.
    int row = rowOf(cur), target = row < 0 ? 0 : row + d;
    if (target >= 0 && size_t(target) < v.size()) {
      cur = v[size_t(target)];
      eof = bof = false;
    } else if (d > 0) {
      // Stepping past an end leaves the current record where it is and only raises the flag.
      eof = true;
    } else {
      bof = true;
    }
  }
  void settle(int oldRow) {
    auto v = view();
    eof = bof = false;
    // A record still in the view stays current, wherever it has moved to.
    if (cur && rowOf(cur) >= 0) return;
    if (v.empty()) {
      cur.reset();
      eof = bof = true;
      return;
    }
    // Otherwise the record now standing in the old row takes over. If row 2 was the last and two
    // rows remain, the clamp gives row 1; an old row of -1 becomes 0.
    cur = v[size_t(std::clamp(oldRow, 0, int(v.size()) - 1))];
  }
  void post() {
    if (state == EditState::Browse) return;
    int oldRow;
    uint32_t r;
    if (state == EditState::Edit) {
      r = *cur;
      // Taken before the buffer is written back, since the new values may move the record or hide
      // it.
      oldRow = rowOf(cur);
      recs[r] = buf;
    } else {
      // cur is still the record from before the append here, so a new record that the filter hides
      // brings the position back to that row. Record numbers grow only at the end.
      oldRow = beforeInsert ? rowOf(cur) : 0;
      recs.push_back(buf);
      r = uint32_t(recs.size() - 1);
    }
    state = EditState::Browse;
    modified = false;
    cur = r;
    settle(oldRow);
  }
  void cancel() {
    // eof and bof stay as they are: dropping an edit is not a move.
    if (state == EditState::Insert) cur = beforeInsert;
    state = EditState::Browse;
    modified = false;
  }
  // The rule that moves, locates and changes of the view share: a changed record is posted, an
  // untouched edit or append is dropped.
  void checkBrowse() {
    if (state == EditState::Browse) return;
    if (modified) post();
    else cancel();
  }
  // Needs a current record once the pending edit is settled; the walk checks that before it calls.
  // The row is noted first, so that the next record can take the deleted one's place.
  void remove() {
    if (state == EditState::Insert) return cancel();
    checkBrowse();
    int row = rowOf(cur);
    recs[*cur].deleted = true;
    cur.reset();
    settle(row);
  }
  // Locate: the first record of the view whose fields all match.
  bool locate(const std::vector<int>& fs, const std::vector<KeyValue>& keys, const std::vector<bool>& blankText,
              LocateOptions o) {
    checkBrowse();
    // Goes through the view in its order, so among several matches the first row wins. With no
    // match the current record stays, though a pending edit has been settled by then.
    for (uint32_t r : view()) {
      bool all = true;
      for (size_t i = 0; i < fs.size() && all; ++i) {
        int f = fs[i];
        if (isText(f)) {
          std::u32string field = folded(recs[r].cell[f].text, o.caseInsensitive);
          std::u32string value = blankText[i] ? U"" : folded(keys[i].text, o.caseInsensitive);
          if (o.partialKey) {
            // Padding to the full width lets a key with blanks at its end match the blanks of the
            // field. A key longer than the field fails, and an empty key matches any record.
            field.resize(kWidth[f], U' ');
            all = value.size() <= field.size() && field.compare(0, value.size(), value) == 0;
          } else {
            all = trimRight(field) == trimRight(value);
          }
        } else {
          auto v = numberOf(recs[r], f);
          // Two blanks match each other, and a blank does not match 0, unlike in a range.
          all = v == keys[i].number;
        }
      }
      if (all) {
        cur = r;
        eof = bof = false;
        return true;
      }
    }
    return false;
  }
};

// ---------------------------------------------------------------- the random walk

const char32_t kLetters[] = U"аАеЕёЁбБzZ1 ";

class Walk {
 public:
  Walk(uint32_t seed, pg_test::Engine engine) : rng_(seed) {
    fx_.useEngine(engine);
    fx_.onEngine(t_);
  }

  void run(int steps) {
    // Adds nothing; it is here to leave the table open and empty.
    fx_.addCassettes(t_, {});
    t_.first();
    m_.first();
    for (int i = 0; i < 30; ++i) appendOne(true);
    // Stops at the first disagreement, since the steps after it would only repeat its
    // consequences.
    for (step_ = 0; step_ < steps && !::testing::Test::HasFailure(); ++step_) {
      one();
      compare();
    }
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1. The standard leaves the distribution's method open,
  // so a seed may give another walk with another standard library.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool chance(int percent) { return pick(100) < percent; }

  std::u32string randomText(size_t maxLen) {
    std::u32string s;
    size_t n = size_t(pick(int(maxLen) + 1));
    // The array's size counts the closing zero, which must not be drawn.
    for (size_t i = 0; i < n; ++i) s.push_back(kLetters[pick(int(std::size(kLetters)) - 1)]);
    return s;
  }
  Date randomDate() {
    // Two of the dates are the constants of the date filters, with neighbours on both sides. The
    // last one checks that a two-digit 99 comes back as 1999.
    static const Date dates[] = {{2026, 3, 1}, {2026, 6, 15}, {2026, 12, 20}, {2026, 12, 21}, {2026, 12, 22}, {1999, 12, 31}};
    return dates[pick(int(std::size(dates)))];
  }
  // Called for text fields only. Barcodes come from few values, so duplicates occur. Some names
  // and one of the places are too long for their fields, to bring about refusals.
  std::u32string valueFor(int f) {
    switch (f) {
      case BARCODE: return chance(10) ? U"" : (chance(50) ? U"K" : U"k") + u32(std::to_string(pick(30)));
      case NAME:
        if (chance(5)) return randomText(45) + randomText(45);
        if (chance(8)) return U"ёлки-палки, Ёлки-Палки " + randomText(30);  // alike beyond 16 letters
        return randomText(4);
      case POLKA: {
        static const char32_t* p[] = {U"новинки", U"Новинки", U"боевики", U"ужасы", U""};
        return p[pick(5)];
      }
      default: {
        static const char32_t* p[] = {U"склад", U"Склад", U"СКЛАД", U"залог", U"1001", U"10'01", U"", U"складской1234", U"склад  "};
        return p[pick(9)];
      }
    }
  }

  // Writes one field to the table and to the model's buffer.
  void setRandomField(int f) {
    Cell& c = m_.buf.cell[f];
    if (isText(f)) {
      std::u32string v = valueFor(f);
      // Blanks at the end do not count against the width, so "склад  " is accepted while
      // "складской1234" is refused. A refusal returns before the changed flag is set.
      if (trimRight(v).size() > kWidth[f]) {
        // Never cut to the field: refused, and the record stays as it was.
        EXPECT_THROW(t_.setText(kName[f], utf8(v)), store::StoreError);
        return;
      }
      t_.setText(kName[f], utf8(v));
      c.text = v.substr(0, std::min(v.size(), kWidth[f]));
    } else if (isDate(f)) {
      if (chance(20)) {
        t_.setDate(kName[f], std::nullopt);
        c.date.reset();
      } else {
        Date d = randomDate();
        // Both ways of writing a date must store the same day.
        if (chance(50)) t_.setDate(kName[f], d);
        else t_.setText(kName[f], d.shortText());
        c.date = d;
      }
    } else {
      if (chance(10)) {
        t_.setText(kName[f], "");
        c.number.reset();
      } else {
        // Prices are drawn in kopecks, up to 14,99 or in steps of ten up to 149,90, so texts with
        // two, one and no decimals all occur.
        int64_t n = f == PRICE ? pick(1500) * (chance(50) ? 1 : 10) : pick(120);
        Cell probe;
        probe.number = n;
        t_.setText(kName[f], cellText(probe, f));
        c.number = n;
      }
    }
    // Any accepted write counts as a change, even if the value is the same as before.
    m_.modified = true;
  }

  void appendOne(bool post) {
    t_.append();
    m_.checkBrowse();
    // Taken after the pending edit is settled, as posting it may change the current record.
    m_.beforeInsert = m_.cur;
    m_.buf = Rec{};
    m_.state = EditState::Insert;
    m_.modified = false;
    // About one field in five stays blank. With post false the insert is left open for the next
    // operations to meet.
    for (int f = 0; f < kFields; ++f)
      if (chance(80)) setRandomField(f);
    if (post) {
      t_.post();
      m_.post();
    }
  }

  // Makes one key in two forms, the table's Value and the model's KeyValue, which must mean the
  // same. When blankText is set the key is blank whatever the text says, and the caller has to see
  // to that.
  KeyValue keyFor(int f, Value& v, bool& blankText) {
    KeyValue k;
    blankText = false;
    if (isText(f)) {
      std::u32string s;
      auto live = m_.view();
      // Most keys start from a value now in the view, for purely random ones would seldom match.
      if (!live.empty() && chance(70)) {
        s = trimRight(m_.recs[live[size_t(pick(int(live.size())))]].cell[f].text);
        // Changes the case, swaps е and ё, adds blanks, cuts the text short, lengthens it, or
        // leaves it as it is. The swap still ties in a range but must miss in a locate.
        switch (pick(6)) {
          case 0: for (char32_t& c : s) c = chance(50) ? lower(c) : (c >= U'а' && c <= U'я' ? c - 0x20 : c); break;
          case 1: for (char32_t& c : s) c = c == U'е' ? U'ё' : (c == U'ё' ? U'е' : c); break;
          case 2: s += U"  "; break;
          case 3: s = s.substr(0, size_t(pick(int(s.size()) + 1))); break;
          case 4: s += randomText(50); break;
          default: break;
        }
      } else {
        s = randomText(3);
      }
      if (chance(5)) {
        blankText = true;
        v = Value();
      } else if (f == BARCODE && chance(10)) {
        // A number used as a key on a text field stands for its digits: 7 looks for "7".
        int n = pick(30);
        v = Value::integer(n);
        s = u32(std::to_string(n));
      } else {
        v = Value::text(utf8(s));
      }
      k.text = s;
      return k;
    }
    if (chance(10)) {
      v = chance(50) ? Value() : Value::text(" ");
      return k;
    }
    if (isDate(f)) {
      Date d = randomDate();
      v = chance(50) ? Value::date(d) : Value::text(d.shortText());
      k.number = double(d.year * 10000 + d.month * 100 + d.day);
      return k;
    }
    int64_t n = f == PRICE ? pick(1500) * 10 : pick(120);
    Cell probe;
    probe.number = n;
    if (chance(50)) v = Value::text(cellText(probe, f));
    else v = Value::number(f == PRICE ? double(n) / 100 : double(n));
    // The same division as in numberOf(), so equal prices give identical doubles and the locate
    // can compare them exactly.
    k.number = f == PRICE ? double(n) / 100 : double(n);
    return k;
  }

  void locate() {
    std::vector<int> fs;
    if (chance(20)) fs = {NAME, MESTO};
    else if (chance(15)) fs = {MESTO, BARCODE};
    else fs = {pick(kFields)};
    std::vector<Value> values;
    std::vector<KeyValue> keys;
    std::vector<bool> blanks;
    std::string names;
    for (int f : fs) {
      Value v;
      bool blank;
      keys.push_back(keyFor(f, v, blank));
      values.push_back(v);
      blanks.push_back(blank);
      names += std::string(names.empty() ? "" : "; ") + kName[f];
    }
    LocateOptions o{chance(80), chance(40)};
    // Composed before the call, so that a failure names the key; only the first key of several is
    // shown.
    what_ = "locate " + names + " = " + utf8(keys[0].text) + (o.caseInsensitive ? " ci" : "") + (o.partialKey ? " partial" : "");
    bool got = t_.locate(names, values, o);
    bool want = m_.locate(fs, keys, blanks, o);
    EXPECT_EQ(got, want) << what_;
  }

  void setRange() {
    if (m_.order < 0) return;
    auto bound = [&](KeyValue& k) {
      Value v;
      bool blank;
      k = keyFor(m_.order, v, blank);
      // Brings the model's key in line with the blank Value that the table gets.
      if (blank) k.text.clear();
      return v;
    };
    // The two ends are drawn apart, so the start may lie above the end; the view is then empty.
    Model::Range r;
    Value s = bound(r.start);
    r.startIncl = chance(60);
    std::optional<RangeBound> end;
    if (chance(70)) {
      r.end.emplace();
      Value e = bound(*r.end);
      r.endIncl = chance(60);
      end = RangeBound{e, r.endIncl};
    }
    what_ = "range";
    t_.setRange({s, r.startIncl}, end);
    // Settled before the new range is set, so that a posted record finds its place in the old
    // view.
    m_.checkBrowse();
    m_.range = r;
    m_.first();
  }

  // One draw picks the operation, and the width of its band is its share in percent. The table and
  // the model must take the same step, and the early returns mark calls that change nothing or do
  // not apply.
  void one() {
    int op = pick(100);
    if (op < 8) {
      what_ = "edit";
      if (!m_.cur) return;
      if (m_.state == EditState::Insert) return;
      t_.edit();
      // A second edit() on a record already being edited keeps the buffer and its changes.
      if (m_.state == EditState::Browse) {
        m_.state = EditState::Edit;
        m_.buf = m_.recs[*m_.cur];
        m_.modified = false;
      }
      // With no field written the edit stays untouched, which the next move has to drop and not
      // post.
      int n = pick(3);
      for (int i = 0; i < n; ++i) setRandomField(pick(kFields));
    } else if (op < 14) {
      what_ = "append";
      appendOne(chance(30));
    } else if (op < 20) {
      what_ = "post";
      t_.post();
      m_.post();
    } else if (op < 23) {
      what_ = "cancel";
      t_.cancel();
      m_.cancel();
    } else if (op < 28) {
      what_ = "delete";
      if (m_.state == EditState::Insert) return;  // a fault of its own, above
      m_.checkBrowse();
      if (!m_.cur) {
        EXPECT_THROW(t_.deleteRecord(), store::StoreError);
        return;
      }
      t_.deleteRecord();
      m_.remove();
    } else if (op < 34) {
      static const int orders[] = {-1, BARCODE, NAME, PRICE, POLKA, BRALI, POSTUP, MESTO, VYDANO};
      int o = orders[pick(int(std::size(orders)))];
      what_ = std::string("order ") + (o < 0 ? "" : kName[o]);
      t_.setOrder(o < 0 ? "" : kName[o]);
      // Setting the order already in use leaves even a pending edit open. A real change drops the
      // range but keeps the current record.
      if (o == m_.order) return;
      m_.checkBrowse();
      m_.order = o;
      m_.range.reset();
      m_.eof = m_.bof = false;
      if (!m_.cur) m_.first();
    } else if (op < 39) {
      // Gives -1 for no filter, or an index into the list.
      int f = pick(int(filters().size()) + 1) - 1;
      what_ = "filter " + std::to_string(f);
      t_.setFilter(f < 0 ? Filter() : filters()[size_t(f)].make());
      m_.checkBrowse();
      m_.filter = f;
      // While filtering is off a new filter is only remembered, and the position holds.
      if (m_.filtered) m_.first();
    } else if (op < 43) {
      bool on = chance(70);
      what_ = std::string("filtered ") + (on ? "on" : "off");
      t_.setFiltered(on);
      m_.checkBrowse();
      m_.filtered = on;
      m_.first();
    } else if (op < 45) {
      bool on = chance(70);
      what_ = "case";
      t_.setCaseInsensitiveFilter(on);
      if (on == m_.ci) return;
      m_.checkBrowse();
      m_.ci = on;
      if (m_.filtered) m_.first();
    } else if (op < 50) {
      setRange();
    } else if (op < 52) {
      what_ = "cancel range";
      t_.cancelRange();
      if (!m_.range) return;
      m_.checkBrowse();
      m_.range.reset();
      if (!m_.cur) m_.first();
    } else if (op < 56) {
      what_ = "first";
      t_.first();
      m_.first();
    } else if (op < 59) {
      what_ = "last";
      t_.last();
      m_.last();
    } else if (op < 66) {
      what_ = "next";
      t_.next();
      m_.step(1);
    } else if (op < 71) {
      what_ = "prior";
      t_.prior();
      m_.step(-1);
    } else if (op < 85) {
      locate();
    } else if (op < 88) {
      what_ = "bookmark";
      if (m_.state == EditState::Insert) return;
      // Taking a bookmark during an edit leaves the edit open.
      mark_ = t_.bookmark();
      markModel_ = m_.cur;
    } else if (op < 91) {
      what_ = "goto bookmark";
      bool got = t_.gotoBookmark(mark_);
      bool want = false;
      // Without a mark the call fails and touches nothing. With one, the pending edit is settled
      // first, as posting it may hide the marked record.
      if (markModel_) {
        m_.checkBrowse();
        uint32_t r = *markModel_;
        if (m_.rowOf(r) >= 0) {
          m_.cur = r;
          m_.eof = m_.bof = false;
          want = true;
        }
      }
      EXPECT_EQ(got, want) << what_;
    } else if (op < 93) {
      what_ = "close and reopen";
      t_.close();
      t_.open();
      m_.checkBrowse();
      // Closing settles the edit and loses the range and the position; the order, the filter and
      // the case setting last.
      m_.range.reset();
      m_.cur.reset();
      m_.first();
    } else if (op < 94) {
      what_ = "pack";
      t_.close();
      // Exclusive use is switched only while the table is closed, here and on the way back.
      t_.setExclusive(true);
      t_.open();
      t_.pack();
      t_.close();
      t_.setExclusive(false);
      t_.open();
      m_.checkBrowse();
      std::vector<Rec> kept;
      for (const Rec& r : m_.recs)
        if (!r.deleted) kept.push_back(r);
      // Records after a deleted one move down and get new numbers, so the bookmark would point at
      // another record and is given up.
      m_.recs = kept;
      m_.range.reset();
      m_.cur.reset();
      m_.first();
      mark_ = {};
      markModel_.reset();
    } else {
      what_ = "row";
      auto v = m_.view();
      // May be one past the last row, which must be refused.
      int row = pick(int(v.size()) + 1);
      bool got = t_.gotoRow(row);
      m_.checkBrowse();
      // Taken again because a posted edit may have changed the view; the answer is judged by this
      // second one.
      v = m_.view();
      EXPECT_EQ(got, size_t(row) < v.size());
      if (size_t(row) < v.size()) {
        m_.cur = v[size_t(row)];
        m_.eof = m_.bof = false;
      }
    }
  }

  void compare() {
    SCOPED_TRACE("step " + std::to_string(step_) + ": " + what_);
    auto v = m_.view();
    // A failed ASSERT leaves only this function; run() then sees the failure and ends the walk.
    ASSERT_EQ(t_.recordCount(), int(v.size()));
    ASSERT_EQ(t_.state(), m_.state);
    for (size_t row = 0; row < v.size(); ++row) ASSERT_EQ(t_.recordAtRow(int(row)), v[row]) << "row " << row;
    EXPECT_EQ(t_.eof(), m_.eof);
    EXPECT_EQ(t_.bof(), m_.bof);
    // During an insert the table reports no current record while the model still holds the earlier
    // one, so the two are compared only when browsing.
    if (m_.state == EditState::Browse) {
      ASSERT_EQ(t_.currentRecord(), m_.cur);
      EXPECT_EQ(t_.rowOfCurrent(), m_.rowOf(m_.cur));
    }
    // An open edit shows its buffer; with no current record each field reads as blank.
    const Rec* shown = m_.state != EditState::Browse ? &m_.buf : (m_.cur ? &m_.recs[*m_.cur] : nullptr);
    for (int f = 0; f < kFields; ++f) EXPECT_EQ(t_.text(kName[f]), shown ? cellText(shown->cell[f], f) : "") << kName[f];
    int nameField = t_.fieldIndex("NAME");
    for (size_t row = 0; row < v.size(); ++row) {
      // An edited record shows its unsaved name in its row, though it keeps its old place until it
      // is posted. An inserted one has no row yet.
      bool edited = m_.state == EditState::Edit && m_.cur == v[row];
      EXPECT_EQ(t_.textAt(int(row), nameField), cellText((edited ? m_.buf : m_.recs[v[row]]).cell[NAME], NAME));
    }
  }

  std::mt19937 rng_;
  // Declared before the table, which takes its folder and clock and must be destroyed first.
  ShopFixture fx_;
  Table t_{store::cassetteTableDef(), fx_.base(), fx_.clock};
  Model m_;
  int step_ = 0;
  std::string what_ = "start";
  // Moves together with markModel_, which holds the same place as the model's record number.
  store::Bookmark mark_;
  std::optional<uint32_t> markModel_;
};

// Needs nothing set up of its own, as Walk brings its own shop.
class TableAgainstModel : public pg_test::OnBothEngines {};

TEST_P(TableAgainstModel, TheTableAgreesWithAPlainModelThroughRandomWork) {
  for (uint32_t seed = 1; seed <= 3 && !::testing::Test::HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A new shop, table and model for each seed, so nothing carries over from one walk to the
    // next.
    Walk(seed, GetParam()).run(250);
  }
}

VP_ON_BOTH_ENGINES(TableCorners);
VP_ON_DBASE_ONLY(TableFileCorners);
VP_ON_BOTH_ENGINES(TableAgainstModel);

}  // namespace
