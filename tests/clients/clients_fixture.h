// The client register over a whole program: a few members put straight into the client
// table, and the client list, the editor and the review driven while they are up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "clients/UnitSkidka.h"
#include "tests/app/program_fixture.h"

namespace test {

// One member as the table holds it; every value as text, empty for a blank field.
struct ClientRow {
  std::string nomer, familia, name = "Иван", otchestvo = "Петрович";
  std::string skidka = "0";
  std::string seria = "4501", pasport = "123456", dataPasp = "01.02.03", kemVydan = "ОВД Центр";
  std::string adres = "ул. Ленина, 1", telefon = "1234567";
  std::string kasset = "0", balans = "-20", summnakop = "", kassnakop = "";
};

class ClientsFixture : public ProgramFixture {
 public:
  explicit ClientsFixture(pg_test::Engine engine = pg_test::Engine::Dbase) { useEngine(engine); }
  // Signs in the administrator, or the cashier.
  void start(bool administrator = true);
  void addClients(const std::vector<ClientRow>& rows);
  store::Table& clients() { return form1().Table2(); }
  TFormClient& list() { return *windows().FormClient; }

  // Shows the client list, runs `act` on it while it is up, then closes it if `act` did not.
  void withList(const std::function<void(TFormClient&)>& act);
  // From the open list: opens the editor for a new client ("Ввод новых") or for the current
  // one (a double click), runs `act` on it, and closes it with "Выход" if `act` did not.
  void withEditor(TFormClient& list, bool newClient, const std::function<void(TFormClProsm&)>& act);
  // The list's card search answered with `answer`; `act` runs on the review if it opens
  // within `waitMs` (when the review is not expected, a short wait will do).
  void cardSearch(TFormClient& list, const QString& answer,
                  const std::function<void(TFormSkidka&)>& act = {}, int waitMs = 5000);

  // The card numbers of the client table's view, in its order (the current record moves).
  std::vector<std::string> cards();
  // The card number of the current client.
  std::string currentCard() { return clients().text("NOMER"); }
  // The client with the card (the filter is switched off), or a failure.
  bool find(const std::string& card);
};

// The day file as it must be after `entries` were added to the journal `before` held, with
// `takings` on line 1; all as Windows-1251 bytes.
std::string dayFileAfter(const std::string& before, const std::string& takings, const std::string& entries);

}  // namespace test
