// A small shop in a temporary folder: the three tables created empty, a clock standing on a
// fixed day, and a quick way to fill the cassettes.
#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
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
  void addCassettes(store::Table& t, const std::vector<CassetteRow>& rows);
  // The BARCODE of every record of the view, in its order (the current record is moved).
  std::vector<std::string> codes(store::Table& t);

  TempDir dir;
  platform::SettableClock clock;
};

}  // namespace testing_support
