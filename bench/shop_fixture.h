// A shop at benchmark scale: the three tables filled with realistic Russian data in a folder
// of their own, written through DbfFile in bulk so a run does not wait on the table objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace bench {

// The size of every benchmark's shop: VP_BENCH_CASSETTES cassettes (bench/run.sh sets it from
// its first argument; 100,000 without it) and half as many clients.
int benchCassettes();

struct ShopScale {
  int cassettes = benchCassettes();
  int clients = benchCassettes() / 2;
  int employees = 5;
  // Every n-th cassette is marked deleted (0: none), for the pack.
  int deleteEveryNthCassette = 0;
};

// What was written, so benchmarks can pick keys and check their answers.
struct ShopContents {
  std::vector<std::string> barcodes;       // by physical record
  std::vector<std::string> cardNumbers;    // NOMER by physical record
  std::vector<int> shelfCassettes;         // records with MESTO "склад", not deleted
  int deletedCassettes = 0;
  int depositCassettes = 0;                // MESTO "залог"
  int cassettesWithClients = 0;            // MESTO a card number
};

// Writes cass.DBF, client.DBF and Rabotniki.DBF into `baseDir` (created if missing; the
// tables must not exist yet). The same scale always gives the same data.
ShopContents buildShop(const std::filesystem::path& baseDir, const ShopScale& scale,
                       const platform::Clock& clock);

// A fresh folder under `parent` (the system's temporary folder when empty), removed with
// everything in it on destruction.
class ScratchDir {
 public:
  explicit ScratchDir(const std::filesystem::path& parent = {});
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Copies the three table files (and any index files beside them) from one folder to another.
void copyShopFiles(const std::filesystem::path& from, const std::filesystem::path& to);

// The clock of every benchmark: a working day in the shop's time.
const platform::Clock& benchClock();

}  // namespace bench
