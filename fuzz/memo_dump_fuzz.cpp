// A table of another program with its memo file, dumped as the setup tool's dump does; the
// memo file is a .DBT or an .FPT as the last byte of the input says.
#include <cstdio>
#include <exception>

#include "fuzz/fuzz_support.h"
#include "tools/csv_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  if (size == 0) return 0;
  const bool fox = data[size - 1] & 1;
  auto [table, memo] = fuzz::split(data, size - 1);
  std::error_code ec;
  std::filesystem::remove(fuzz::scratch() / "memo.dbt", ec);
  std::filesystem::remove(fuzz::scratch() / "memo.fpt", ec);
  auto path = fuzz::put("memo.dbf", table);
  fuzz::put(fox ? "memo.fpt" : "memo.dbt", memo);
  try {
    setup::dumpCsv(path, nowhere);
  } catch (const std::exception&) {
  }
  return 0;
}
