/*
 * Runs a signed-in shop program for one test, fills its cassette table and drives its modal
 * windows. A modal window holds up the code that opened it, so withCatalogue and onNextWindow hand
 * their callback to whenModal first and open the window second; the test's steps run inside that
 * callback. shown reads the grid's model, while storedCodes bypasses the program's own table, so a
 * test can check the display and the stored data separately.
 */
#include "tests/catalog/catalog_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "store/shop_tables.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/modal.h"
#include "tools/shop_records.h"
#include "ui/data_grid.h"
#include "ui/radio_group.h"

namespace test {

CatalogFixture::CatalogFixture(bool admin, pg_test::Engine engine) {
  useEngine(engine);
  if (admin) {
    startAsAdministrator();
  } else {
    EXPECT_TRUE(create());
    form1().show();
    signIn(kCashier, kCashierPassword);
  }
}

void CatalogFixture::add(const std::vector<Cassette>& rows) {
  store::Table& t = cassettes();
  t.open();
  // A field the test leaves out takes its default from Cassette: a row with only a code and a name
  // is stored with price "10" and mesto "склад".
  for (const Cassette& r : rows)
    setup::appendRecord(t, setup::CassetteRecord{.barcode = r.barcode,
                                                 .name = r.name,
                                                 .price = r.price,
                                                 .srok = r.srok,
                                                 .polka = r.polka,
                                                 .studia = r.studia,
                                                 .brali = r.brali,
                                                 .postup = r.postup,
                                                 .mesto = r.mesto,
                                                 .vydano = r.vydano});
}

void CatalogFixture::withCatalogue(const std::function<void(TFormCass&)>& act) {
  bool ran = false;
  whenModal([&](QWidget* w) {
    // Set before the cast, so a window of another type fails only the check below, not the one for
    // no window at all.
    ran = true;
    auto* form = qobject_cast<TFormCass*>(w);
    ASSERT_NE(form, nullptr) << "the catalogue did not come up";
    // Keyboard focus needs an active window, and tests check hasFocus and type into the focused
    // widget.
    QApplication::setActiveWindow(form);
    act(*form);
    if (form->isVisible()) form->close();
  });
  form1().ButtonCassClick();
  EXPECT_TRUE(ran) << "the catalogue was not shown";
}

void CatalogFixture::onNextWindow(const std::function<void(QWidget*)>& act, const std::function<void()>& open) {
  bool ran = false;
  whenModal([&](QWidget* w) {
    ran = true;
    QApplication::setActiveWindow(w);
    act(w);
    if (w->isVisible()) w->close();
  });
  // The callback holds locals by reference, so it must have run by the time this returns.
  open();
  EXPECT_TRUE(ran) << "no window came up";
}

std::vector<std::string> CatalogFixture::shown() {
  cass().DBGrid1->sync();
  QAbstractItemModel* m = cass().DBGrid1->model();
  std::vector<std::string> codes;
  for (int r = 0; r < m->rowCount(); ++r) codes.push_back(m->index(r, 0).data().toString().toStdString());
  return codes;
}

std::vector<std::string> CatalogFixture::storedCodes() {
  std::vector<std::string> codes;
  if (onDatabase()) {
    EXPECT_EQ(database().value("SELECT count(*) FROM cass WHERE deleted"), "0");
    std::unique_ptr<store::Table> t = tableOfItsOwn(store::cassetteTableDef());
    t->setOrder("");
    for (t->first(); !t->eof(); t->next()) codes.push_back(t->text("BARCODE"));
    return codes;
  }
  auto peer = peers::readWithPeer(peers::Reader::PythonDbf, cassettes().filePath());
  EXPECT_TRUE(peer);
  // EXPECT_TRUE records the failure but carries on, so this return keeps an empty result from
  // being dereferenced.
  if (!peer) return codes;
  for (const peers::Row& row : peer->live) codes.push_back(row.at("BARCODE"));
  EXPECT_TRUE(peer->deleted.empty());
  return codes;
}

void CatalogFixture::choose(int order, int view) {
  // Only a changed choice is clicked, order before view: after choose(1, 6), choose(1, 7) clicks
  // the view alone.
  if (cass().RadioGroup1->itemIndex() != order) cass().RadioGroup1->item(order)->click();
  if (cass().RadioGroup2->itemIndex() != view) cass().RadioGroup2->item(view)->click();
}

}  // namespace test
