/*
 * Drives the main form as a cashier would, for the rental tests. Constructing a Desk signs the
 * cashier in and keeps the day file's text as the baseline that expectDayFile later builds on.
 * Records are added through the form's own tables, while stored fields are read back through a
 * separate table object. Issues and returns go through the form's buttons, with the handler or
 * answer set up before the click.
 */
#include "tests/rental/desk_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "rental/Unit3.h"
#include "store/shop_tables.h"
#include "tests/support/modal.h"
#include "tools/shop_records.h"

namespace test {

Desk::Desk(pg_test::Engine engine) {
  useEngine(engine);
  EXPECT_TRUE(create());
  form1().show();
  signIn(kCashier, kCashierPassword);
  // Only the text from the first line break on is kept, since the first line holds the takings,
  // which change. With "0\r\nX\r\n" in the file, expectDayFile("150", "Y\r\n") expects
  // "150\r\nX\r\nY\r\n". A file without a line break makes substr throw.
  std::string day = dayFile();
  afterSignIn = day.substr(day.find("\r\n"));
}

void Desk::add(const Member& m) {
  store::Table& t = form1().Table2();
  t.open();
  t.setFiltered(false);
  setup::appendRecord(t, setup::ClientRecord{.nomer = m.nomer,
                                             .familia = m.familia,
                                             .name = "Иван",
                                             .skidka = m.skidka,
                                             .kasset = m.kasset,
                                             .balans = m.balans});
}

void Desk::add(const Tape& c) {
  store::Table& t = form1().Table1();
  t.open();
  t.setFiltered(false);
  setup::appendRecord(t, setup::CassetteRecord{.barcode = c.code,
                                               .name = c.name,
                                               .price = c.price,
                                               .srok = c.srok,
                                               .brali = c.brali,
                                               .mesto = c.mesto,
                                               .vydano = c.vydano});
}

namespace {
// The key must match whole and in exact case, so "50" does not find "500". A missing record gives
// "<no record>", which a test can tell from an empty field.
std::string fieldOnDisk(Desk& d, const store::TableDef& def, const char* key, const std::string& value,
                        const std::string& field) {
  std::unique_ptr<store::Table> t = d.tableOfItsOwn(def);
  if (!t->locate(key, value, {.caseInsensitive = false, .partialKey = false})) return "<no record>";
  return t->text(field);
}
}  // namespace

std::string Desk::tapeOnDisk(const std::string& code, const std::string& field) {
  return fieldOnDisk(*this, store::cassetteTableDef(), "BARCODE", code, field);
}

std::string Desk::memberOnDisk(const std::string& nomer, const std::string& field) {
  return fieldOnDisk(*this, store::clientTableDef(), "NOMER", nomer, field);
}

bool Desk::issue(const std::function<void(TForm3&)>& act) {
  bool closedByItself = false;
  bool shown = false;
  // Set before the click, because click() runs the button's handler before it returns. The lambda
  // holds references to locals of this call.
  whenModal([&](QWidget* w) {
    shown = true;
    auto* form = qobject_cast<TForm3*>(w);
    if (!form) {
      ADD_FAILURE() << "the issue window did not come up";
      w->close();
      return;
    }
    QApplication::setActiveWindow(form);
    act(*form);
    // Sampled before the forced close below, so true means that act itself made the window go
    // away.
    closedByItself = !form->isVisible();
    if (form->isVisible()) form->close();
  });
  form1().ButtonVydacha->click();
  EXPECT_TRUE(shown);
  return closedByItself;
}

void Desk::giveBack(const QString& code) {
  dialogs.answerInput(code);
  form1().ButtonVozvrat->click();
}

void Desk::expectDayFile(const std::string& takings, const std::string& added) {
  const std::string expected = cp1251(takings) + afterSignIn + cp1251(added);
  EXPECT_EQ(dayFile(), expected);
  EXPECT_EQ(hiddenDayFile(), expected);
  // A counter's day goes into the shop's database too, under the counter's name.
  if (onDatabase()) {
    EXPECT_EQ(dayFileInDatabase(), expected);
  }
}

// The Return goes to the widget that was typed into, even if typing moved the focus. A failed
// assertion leaves only this function, and the caller carries on.
void enter(TForm3& w, const QString& text) {
  QWidget* at = w.focusWidget();
  ASSERT_NE(at, nullptr) << "nothing has the focus";
  typeText(at, text);
  QTest::keyClick(at, Qt::Key_Return);
}

void pressEnter(TForm3& w) {
  QWidget* at = w.focusWidget();
  QTest::keyClick(at ? at : static_cast<QWidget*>(&w), Qt::Key_Return);
}

// The cast is unchecked: grid must be an item view with a model set.
int rows(QWidget* grid) { return static_cast<QAbstractItemView*>(grid)->model()->rowCount(); }

}  // namespace test
