// A small shop in a temporary folder: the three tables created empty, a clock standing on a
// fixed day, and a quick way to fill the cassettes. On the database engine the tables are a
// fresh database's on the test server, and each table object is handed to it with onEngine().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "tests/pg/both_engines.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

struct CassetteRow {
  std::string barcode, name;
  std::string price = "10";
  std::string polka = "боевики";
  std::string brali = "0";
  std::string postup = "01.03.26";
  std::string mesto = "склад";
  std::string vydano = "";
};

class ShopFixture {
 public:
  ShopFixture();  // today is 21.12.2026

  std::filesystem::path base() const { return dir / "Base"; }

  // On the database: a fresh database with the shop's tables, empty (Base/ stays unused).
  void useEngine(pg_test::Engine engine);
  bool onDatabase() const { return engine_ == pg_test::Engine::Postgres; }
  pg_test::FreshDatabase& database() { return *database_; }
  // Hands the table objects the fixture's engine, before they first open.
  void onEngine(store::Table& t);
  void onEngine(store::RecordStore& s);
  // A table object of its own on the fixture's engine, open: what another program (another
  // counter) sees of the table, or the record as it is stored.
  std::unique_ptr<store::Table> tableOfItsOwn(const store::TableDef& def);

  void addCassettes(store::Table& t, const std::vector<CassetteRow>& rows);
  // The BARCODE of every record of the view, in its order (the current record is moved).
  std::vector<std::string> codes(store::Table& t);

  TempDir dir;
  platform::SettableClock clock;

 protected:
  pg_test::Engine engine_ = pg_test::Engine::Dbase;
  std::unique_ptr<pg_test::FreshDatabase> database_;  // outlives every table on it
};

}  // namespace testing_support
