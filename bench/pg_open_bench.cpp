// The first opening of a shop database's tables, as a counter opens them at its start, a few
// times over the same database: for watching (perf) and timing the reading of the rows alone.
// VP_BENCH_DATABASE names a database; an empty one is filled first (VP_BENCH_CASSETTES
// cassettes and half as many clients, as pg_bench does), one that holds a shop is used as it is.
// VP_BENCH_ROUNDS (3 unless given) openings, VP_BENCH_READERS connections reading each table;
// each round prints the three tables together over one connection, as a counter has them, and
// then each table alone, with and without its tags made ready.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "bench/shop_fixture.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_schema.h"
#include "store/pg/pg_storage.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tools/copy_command.h"

namespace {

using Clock = std::chrono::steady_clock;

// A table's opener over `c` (the counter's one connection for its tables), with
// VP_BENCH_READERS connections reading a large table (the program's own plan unless given; 1
// reads over `c` alone).
store::StorageOpener benchOpener(std::shared_ptr<store::pg::Connection> c, const store::TableDef& def) {
  store::pg::ReadPlan plan;
  if (const char* readers = std::getenv("VP_BENCH_READERS")) plan.readers = std::atoi(readers);
  return [c, def, plan](const std::filesystem::path&, store::RecordStorage::Mode mode) {
    return std::make_unique<store::pg::PgStorage>(c, def, mode, plan);
  };
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const char* uriEnv = std::getenv("VP_BENCH_DATABASE");
  if (!uriEnv || !*uriEnv) {
    std::fprintf(stderr, "VP_BENCH_DATABASE is not set\n");
    return 2;
  }
  const std::string uri = uriEnv;
  const int rounds = std::getenv("VP_BENCH_ROUNDS") ? std::atoi(std::getenv("VP_BENCH_ROUNDS")) : 3;
  const platform::Clock& clock = bench::benchClock();
  bench::ScratchDir scratch;
  {
    store::pg::Connection c(uri);
    if (!store::pg::holdsShop(c)) {
      bench::ShopScale scale;
      bench::buildShop(scratch.path() / "Base", scale, clock);
      std::ofstream(scratch.path() / "posldate.vip") << "15.03.04";  // recounted this morning
      const auto started = Clock::now();
      setup::copyFolderToDatabase(scratch.path(), scratch.path() / "C", uri, clock);
      c.exec("VACUUM ANALYZE");
      std::printf("shop of %d cassettes copied in in %.0f ms\n", scale.cassettes, msSince(started));
    }
  }
  for (int round = 0; round < rounds; ++round) {
    {
      store::RecordStore store(scratch.path() / "Base", clock);
      auto c = std::make_shared<store::pg::Connection>(uri);
      store.setStorage([&c](const store::TableDef& def) { return benchOpener(c, def); });
      auto started = Clock::now();
      store.openAll();
      const double opened = msSince(started);
      store.cassettes().finishPreparation();
      store.clients().finishPreparation();
      std::printf("round %d: three tables opened %.0f ms, their tags ready %.0f ms\n", round, opened,
                  msSince(started));
    }
    for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef()}) {
      store::Table t(*def, scratch.path() / "Base", clock);
      t.setStorageOpener(benchOpener(std::make_shared<store::pg::Connection>(uri), *def));
      auto started = Clock::now();
      t.open();
      const double opened = msSince(started);
      t.finishPreparation();
      std::printf("  %s alone: opened %.0f ms (%d records), tags ready %.0f ms\n", def->fileName.c_str(), opened,
                  t.recordCount(), msSince(started));
    }
    std::fflush(stdout);
  }
  return 0;
}
