// The counters alone over a shop of a given size moved into an empty database: a quick run of
// the several-counters check (the smoke test runs it with two counters for two seconds), or a
// longer one beside bench/pg_bench.sh without its windows and recount.
// Usage: pg-counters URI COUNTERS SECONDS CASSETTES [own-members]
// (own-members: each counter serves members of its own, so counters race on cassettes only)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>

#include "bench/child_run.h"
#include "bench/pg_counter_desk.h"
#include "bench/pg_counters.h"
#include "bench/shop_fixture.h"
#include "store/pg/pg_connection.h"
#include "tools/copy_command.h"

int main(int argc, char** argv) {
  if (const std::string folder = bench::childFolder(argc, argv, bench::kCounterFlag); !folder.empty()) {
    QApplication app(argc, argv);
    return bench::runCounterAtDesk(folder);
  }
  const bool ownMembers = argc == 6 && std::string(argv[5]) == "own-members";
  if (argc != 5 && !ownMembers) {
    std::fprintf(stderr, "usage: pg-counters URI COUNTERS SECONDS CASSETTES [own-members]\n");
    return 2;
  }
  const std::string uri = argv[1];
  const int counters = std::atoi(argv[2]), seconds = std::atoi(argv[3]), cassettes = std::atoi(argv[4]);
  if (counters < 1 || seconds < 1 || cassettes < 2) {
    std::fprintf(stderr, "pg-counters: COUNTERS, SECONDS and CASSETTES must be whole numbers above 0 (and 1)\n");
    return 2;
  }
  bench::ScratchDir shopDir;
  bench::ShopScale scale;
  scale.cassettes = cassettes;
  scale.clients = cassettes / 2;
  bench::buildShop(shopDir.path() / "Base", scale, bench::benchClock());
  std::ofstream(shopDir.path() / "posldate.vip") << "15.03.04";  // recounted this morning
  setup::copyFolderToDatabase(shopDir.path(), shopDir.path() / "C", uri, bench::benchClock());
  {
    // The planner's figures of the fresh tables, as a server that has run a while has them:
    // without, the counters' looks for each other's changes read whole tables.
    store::pg::Connection c(uri);
    c.exec("VACUUM ANALYZE cass, client, rabotniki");
  }
  const bench::CounterRunResult run = bench::runCounters(bench::ownProgram(), uri, counters, seconds, !ownMembers);
  bench::printCounterRun(run, counters);
  return run.sumsAgree ? 0 : 1;
}
