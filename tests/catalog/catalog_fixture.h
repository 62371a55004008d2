// A signed-in program over a shop whose cassettes each test writes, and ways to work with the
// catalogue while it is shown modally.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalog/UnitCass.h"
#include "tests/app/program_fixture.h"

namespace test {

struct Cassette {
  std::string barcode, name;
  std::string price = "10";
  std::string srok = "1";
  std::string polka = "боевики";
  std::string studia = "Мосфильм";
  std::string brali = "0";
  std::string postup = "01.03.26";
  std::string mesto = "склад";
  std::string vydano = "";
};

class CatalogFixture : public ProgramFixture {
 public:
  // Signs the administrator in (or the cashier, with `admin` false), on the engine given.
  explicit CatalogFixture(bool admin = true, pg_test::Engine engine = pg_test::Engine::Dbase);
  explicit CatalogFixture(pg_test::Engine engine) : CatalogFixture(true, engine) {}

  void add(const std::vector<Cassette>& cassettes);
  store::Table& cassettes() { return form1().Table1(); }
  TFormCass& cass() { return *windows().FormCass; }

  // Opens the catalogue as its button does, runs `act` while it is shown, then closes it if
  // `act` left it open.
  void withCatalogue(const std::function<void(TFormCass&)>& act);
  // Runs `act` on the next modal window (a window the catalogue opens), then `open` opens it.
  void onNextWindow(const std::function<void(QWidget*)>& act, const std::function<void()>& open);

  // The codes the grid shows, top to bottom, and the code of the current cassette.
  std::vector<std::string> shown();
  std::string current() { return cassettes().text("BARCODE"); }
  // The codes of the cassettes stored, in their order in the table: read by python3-dbf from
  // the dBASE file (which must hold no deleted record), or from the database by a table of
  // its own (which must hold no row marked deleted).
  std::vector<std::string> storedCodes();
  // Chooses the items of the two radio groups as a click would, and runs their handler.
  void choose(int order, int view);
};

}  // namespace test
