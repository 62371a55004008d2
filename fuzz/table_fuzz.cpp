// The cassette table with its production index file, opened and read as the program does:
// every record's every field, then the records in the order of a tag.
#include <exception>

#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "store/shop_tables.h"
#include "store/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::SettableClock clock({2026, 12, 21, 10, 30, 0, 0});
  auto [table, index] = fuzz::split(data, size);
  fuzz::put("cass.DBF", table);
  fuzz::put("CASS.MDX", index);
  try {
    store::Table t(store::cassetteTableDef(), fuzz::scratch(), clock);
    t.open();
    int rows = 0;
    for (t.first(); !t.eof() && rows < 1000; t.next(), ++rows)
      for (const store::FieldInfo& f : t.fields()) (void)t.text(f.name);
    t.setOrder("NAME");
    rows = 0;
    for (t.first(); !t.eof() && rows < 1000; t.next(), ++rows) (void)t.text("BARCODE");
    t.close();
  } catch (const std::exception&) {
    // A refusal with a message is the right answer to a damaged table.
  }
  return 0;
}
