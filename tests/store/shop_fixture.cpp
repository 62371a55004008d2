/*
 * Sets up a shop's three tables in a directory for tests and fills or reads them through the
 * store's own classes. Construction lays down empty dBASE files; choosing the database engine adds
 * a fresh database with its schema. Tables and stores are then pointed at that engine, which has
 * to happen before they are opened.
 */
#include "tests/store/shop_fixture.h"

#include "store/dbf/dbf_file.h"
#include "store/pg/pg_schema.h"
#include "store/pg/pg_storage.h"
#include "tools/shop_records.h"

namespace testing_support {

// Runs before an engine is chosen, so the dBASE files exist even when the test goes on to use the
// database.
ShopFixture::ShopFixture() : clock(platform::DateTime{2026, 12, 21, 10, 30, 0, 0}) {
  std::filesystem::create_directory(base());
  store::Date today{2026, 12, 21};
  for (const store::TableDef* def :
       {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()})
    store::DbfFile::create(base() / def->fileName, def->fields, today,
                           def->secret ? platform::kSecretFileMode : platform::kFileMode);
}

void ShopFixture::useEngine(pg_test::Engine engine) {
  engine_ = engine;
  // A repeated call keeps the database already made, along with its rows.
  if (!onDatabase() || database_) return;
  database_ = std::make_unique<pg_test::FreshDatabase>();
  store::pg::Transaction tx(database_->db());
  store::pg::createSchema(database_->db());
  tx.commit();
}

void ShopFixture::onEngine(store::Table& t) {
  if (onDatabase()) t.setStorageOpener(store::pg::openerFor(database().uri(), t.definition()));
}

void ShopFixture::onEngine(store::RecordStore& s) {
  // The lambda holds this fixture, not a copy of the address, so it must not be called once the
  // fixture is gone.
  if (onDatabase()) s.setStorage([&](const store::TableDef& def) { return store::pg::openerFor(database().uri(), def); });
}

std::unique_ptr<store::Table> ShopFixture::tableOfItsOwn(const store::TableDef& def) {
  auto t = std::make_unique<store::Table>(def, base(), clock);
  onEngine(*t);
  t->open();
  return t;
}

void ShopFixture::addCassettes(store::Table& t, const std::vector<CassetteRow>& rows) {
  t.open();
  for (const CassetteRow& r : rows)
    setup::appendRecord(t, setup::CassetteRecord{.barcode = r.barcode,
                                                 .name = r.name,
                                                 .price = r.price,
                                                 .srok = "1",
                                                 .polka = r.polka,
                                                 .brali = r.brali,
                                                 .postup = r.postup,
                                                 .mesto = r.mesto,
                                                 .vydano = r.vydano});
}

// Moves the table's own cursor and leaves it at the end; an empty table gives an empty list.
std::vector<std::string> ShopFixture::codes(store::Table& t) {
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) out.push_back(t.text("BARCODE"));
  return out;
}

}  // namespace testing_support
