/*
 * Drives the client windows for the tests while they are up. A window shown modally holds the
 * calling code until it closes, so each helper first arms a callback with whenModal and only then
 * triggers the window; the test's own code runs inside that callback. The client table is shared
 * between helpers and windows, so a helper that moves its cursor or filter changes what the open
 * list works on.
 */
#include "tests/clients/clients_fixture.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "store/values/value.h"
#include "tests/support/modal.h"
#include "tools/shop_records.h"

namespace test {

void ClientsFixture::start(bool administrator) {
  if (administrator) {
    startAsAdministrator();
    return;
  }
  ASSERT_TRUE(create());
  form1().show();
  signIn(kCashier, kCashierPassword);
}

void ClientsFixture::addClients(const std::vector<ClientRow>& rows) {
  store::Table& t = clients();
  t.open();
  for (const ClientRow& r : rows)
    setup::appendRecord(t, setup::ClientRecord{.nomer = r.nomer,
                                               .familia = r.familia,
                                               .name = r.name,
                                               .otchestvo = r.otchestvo,
                                               .skidka = r.skidka,
                                               .seria = r.seria,
                                               .pasport = r.pasport,
                                               .dataPasp = r.dataPasp,
                                               .kemVydan = r.kemVydan,
                                               .adres = r.adres,
                                               .telefon = r.telefon,
                                               .kasset = r.kasset,
                                               .balans = r.balans,
                                               .summnakop = r.summnakop,
                                               .kassnakop = r.kassnakop});
  // Appending moves the cursor; this makes the first client of the view current again.
  t.first();
}

void ClientsFixture::withList(const std::function<void(TFormClient&)>& act) {
  bool ran = false;
  whenModal([&](QWidget* w) {
    ran = true;
    auto* form = qobject_cast<TFormClient*>(w);
    ASSERT_NE(form, nullptr) << "the client list did not come up";
    act(*form);
    // `act` may have closed the list itself, so the button is clicked only while the form is still
    // up.
    if (form->isVisible()) form->Button1->click();
  });
  list().showModal();
  EXPECT_TRUE(ran) << "no client list was shown";
}

void ClientsFixture::withEditor(TFormClient& list, bool newClient, const std::function<void(TFormClProsm&)>& act) {
  bool ran = false;
  whenModal([&](QWidget* w) {
    ran = true;
    auto* form = qobject_cast<TFormClProsm*>(w);
    ASSERT_NE(form, nullptr) << "the client editor did not come up";
    act(*form);
    if (form->isVisible()) form->Button3->click();
  });
  if (newClient) list.Button2->click();
  else list.DBGrid1DblClick();
  EXPECT_TRUE(ran) << "no client editor was shown";
}

void ClientsFixture::cardSearch(TFormClient& list, const QString& answer, const std::function<void(TFormSkidka&)>& act,
                                int waitMs) {
  // The answer must be queued before the click, since the input box comes up during it.
  dialogs.answerInput(answer);
  if (act) {
    whenModal([&](QWidget* w) {
      auto* form = qobject_cast<TFormSkidka*>(w);
      ASSERT_NE(form, nullptr) << "the discount review did not come up";
      act(*form);
      if (form->isVisible()) form->Button1->click();
    }, waitMs);
  }
  // The callback holds `act` by reference, so the loop below keeps this call from returning while
  // the wait for the review is still pending.
  list.Button5->click();
  while (modalPending()) QTest::qWait(10);
}

std::vector<std::string> ClientsFixture::cards() {
  std::vector<std::string> out;
  store::Table& t = clients();
  // The walk ends past the last record, so a caller that needs a current client must locate it
  // again.
  for (t.first(); !t.eof(); t.next()) out.push_back(t.text("NOMER"));
  return out;
}

bool ClientsFixture::find(const std::string& card) {
  store::Table& t = clients();
  t.open();
  // Without this a client outside the chosen view would not be found.
  t.setFiltered(false);
  return t.locate("NOMER", store::Value::text(card), {.caseInsensitive = true, .partialKey = false});
}

// Only `takings` and `entries` are converted, as `before` is already in file bytes. With takings
// "150", "0\r\nX" becomes "150\r\nX" plus the entries. `before` must contain a line end, or substr
// throws.
std::string dayFileAfter(const std::string& before, const std::string& takings, const std::string& entries) {
  size_t lineEnd = before.find("\r\n");
  return cp1251(takings) + before.substr(lineEnd) + cp1251(entries);
}

}  // namespace test
