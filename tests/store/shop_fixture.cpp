#include "tests/store/shop_fixture.h"

#include "store/dbf/dbf_file.h"

namespace testing_support {

ShopFixture::ShopFixture() : clock(platform::DateTime{2026, 12, 21, 10, 30, 0, 0}) {
  std::filesystem::create_directory(base());
  store::Date today{2026, 12, 21};
  for (const store::TableDef* def :
       {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()})
    store::DbfFile::create(base() / def->fileName, def->fields, today,
                           def->secret ? platform::kSecretFileMode : platform::kFileMode);
}

void ShopFixture::addCassettes(store::Table& t, const std::vector<CassetteRow>& rows) {
  t.open();
  for (const CassetteRow& r : rows) {
    t.append();
    t.setText("BARCODE", r.barcode);
    t.setText("NAME", r.name);
    t.setText("PRICE", r.price);
    t.setText("SROK", "1");
    t.setText("POLKA", r.polka);
    t.setText("BRALI", r.brali);
    t.setText("POSTUP", r.postup);
    t.setText("MESTO", r.mesto);
    t.setText("VYDANO", r.vydano);
    t.post();
  }
}

std::vector<std::string> ShopFixture::codes(store::Table& t) {
  std::vector<std::string> out;
  for (t.first(); !t.eof(); t.next()) out.push_back(t.text("BARCODE"));
  return out;
}

}  // namespace testing_support
