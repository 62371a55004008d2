// Timings of the record store at shop scale (bench::ShopScale: 100,000 cassettes and 50,000
// clients unless bench/run.sh is given another size): opening,
// filtered counts, locate, the mark of one issue with its write-back, a post that moves keys
// in the production index, change of order, pack.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench/shop_fixture.h"
#include "rental/overdue_recount.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "store/values/value.h"

namespace fs = std::filesystem;

namespace {

// The shop every benchmark reads, on the disk of the temporary folder, built once in main().
struct Shop {
  bench::ScratchDir dir;
  fs::path base;
  bench::ShopContents contents;
  std::vector<std::string> locateKeys;  // barcodes in random order
};
Shop* gShop = nullptr;

std::unique_ptr<store::Table> cassetteTable(const fs::path& base) {
  return std::make_unique<store::Table>(store::cassetteTableDef(), base, bench::benchClock());
}

const std::string& nextKey(size_t& i) {
  const std::string& key = gShop->locateKeys[i];
  i = (i + 1) % gShop->locateKeys.size();
  return key;
}

// The figure is the opening (records read, the tag of the order made); the counter ready_ms
// the time until the other tags and the index files, made beside the tables' use, are done.
void BM_OpenThreeTables(benchmark::State& state) {
  const platform::Clock& clock = bench::benchClock();
  double ready = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    std::unique_ptr<store::Table> tables[] = {
        std::make_unique<store::Table>(store::cassetteTableDef(), gShop->base, clock),
        std::make_unique<store::Table>(store::clientTableDef(), gShop->base, clock),
        std::make_unique<store::Table>(store::employeeTableDef(), gShop->base, clock),
    };
    for (auto& t : tables) t->open();
    state.PauseTiming();  // closing is not part of the figure
    for (auto& t : tables) t->finishPreparation();
    ready += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    for (auto& t : tables) t.reset();
    state.ResumeTiming();
  }
  state.counters["ready_ms"] = state.iterations() ? ready / double(state.iterations()) : 0;
}
BENCHMARK(BM_OpenThreeTables)->Unit(benchmark::kMillisecond)->Iterations(15);

// The windows close a table and open it again: the same table objects take their index
// files back without reading them while neither file changed.
void BM_ReopenThreeTables(benchmark::State& state) {
  store::RecordStore rs(gShop->base, bench::benchClock());
  rs.openAll();
  for (auto _ : state) {
    rs.closeAll();
    rs.openAll();
  }
}
BENCHMARK(BM_ReopenThreeTables)->Unit(benchmark::kMillisecond)->Iterations(15);

// Opening the cassettes when their index file is missing: built from the data and written.
void BM_OpenBuildingTheIndexFile(benchmark::State& state) {
  bench::ScratchDir work;
  bench::copyShopFiles(gShop->base, work.path());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(work.path() / "CASS.MDX");
    auto t = cassetteTable(work.path());
    state.ResumeTiming();
    t->open();
    t->finishPreparation();  // the index file is built beside the table's use
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
  state.counters["index_MB"] = double(fs::file_size(work.path() / "CASS.MDX")) / (1 << 20);
}
BENCHMARK(BM_OpenBuildingTheIndexFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The count a statistics label shows, right after the filter changed. Arg 0 in BARCODE
// order (the codes lie in no physical order, so the walk jumps about the records, as it does
// in NAME order in any shop); Arg 1 in physical order, for comparison.
void BM_CountOnShelfAfterFilterChange(benchmark::State& state) {
  auto t = cassetteTable(gShop->base);
  t->setCaseInsensitiveFilter(true);
  t->open();
  t->finishPreparation();
  t->setOrder(state.range(0) == 0 ? "BARCODE" : "");
  state.SetLabel(state.range(0) == 0 ? "order BARCODE" : "physical order");
  const int expected = int(gShop->contents.shelfCassettes.size());
  for (auto _ : state) {
    t->setFilterText("Mesto='склад'");
    t->setFiltered(true);
    int n = t->recordCount();
    state.PauseTiming();
    if (n != expected) {
      state.SkipWithError(("counted " + std::to_string(n) + ", expected " +
                           std::to_string(expected)).c_str());
      break;
    }
    t->setFiltered(false);
    t->setFilterText("");
    benchmark::DoNotOptimize(t->recordCount());
    state.ResumeTiming();
  }
  state.counters["on_shelf"] = expected;
}
BENCHMARK(BM_CountOnShelfAfterFilterChange)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountOnShelfAfterFilterChange)->Arg(1)->Unit(benchmark::kMillisecond);

// The count under a condition the table has not seen before (the issue window filters by each
// member's card in turn), so the marks of every record are made anew.
void BM_CountUnderNewCondition(benchmark::State& state) {
  auto t = cassetteTable(gShop->base);
  t->setCaseInsensitiveFilter(true);
  t->open();
  t->finishPreparation();
  t->setFiltered(true);
  int card = 0;
  for (auto _ : state) {
    t->setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal,
                                        store::Value::text(gShop->contents.cardNumbers[size_t(card++) % gShop->contents.cardNumbers.size()])));
    benchmark::DoNotOptimize(t->recordCount());
  }
}
BENCHMARK(BM_CountUnderNewCondition)->Unit(benchmark::kMillisecond);

// Locate by cassette code, as the desk does with a scanned code: Arg 0 with the table in
// BARCODE order, 1 in NAME order, 2 in BARCODE order among the cassettes on the shelf.
void BM_LocateBarcode(benchmark::State& state) {
  auto t = cassetteTable(gShop->base);
  t->setCaseInsensitiveFilter(true);
  t->open();
  t->finishPreparation();
  switch (state.range(0)) {
    case 0: t->setOrder("BARCODE"); state.SetLabel("order BARCODE"); break;
    case 1: t->setOrder("NAME"); state.SetLabel("order NAME"); break;
    case 2:
      t->setOrder("BARCODE");
      t->setFilterText("Mesto='склад'");
      t->setFiltered(true);
      state.SetLabel("order BARCODE, filter Mesto='склад'");
      break;
  }
  size_t i = 0;
  int found = 0;
  for (auto _ : state) found += t->locate("BARCODE", nextKey(i)) ? 1 : 0;
  if (state.range(0) != 2 && found != int(state.iterations())) {
    state.SkipWithError("a barcode of the table was not found");
  }
}
BENCHMARK(BM_LocateBarcode)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateBarcode)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateBarcode)->Arg(2)->Unit(benchmark::kMicrosecond);

// One copy of the shop per variant of the issue mark, so its marks do not change what the
// other benchmarks count. Arg 0: on the disk; 1: in /dev/shm, where fdatasync costs nothing,
// which leaves the work of the store itself.
struct IssueShop {
  std::unique_ptr<bench::ScratchDir> dir;
  size_t nextShelf = 0;
};
IssueShop& issueShop(int variant) {
  static IssueShop shops[4];
  IssueShop& s = shops[variant];
  if (!s.dir) {
    bool shm = variant % 2 == 1;
    s.dir = std::make_unique<bench::ScratchDir>(shm ? fs::path("/dev/shm") : fs::path());
    bench::copyShopFiles(gShop->base, s.dir->path());
  }
  return s;
}

// The mark of one cassette issued to a member: locate, edit, MESTO and VYDANO, post (which
// runs the write-back of all three tables). Arg 1 adds the filter the issue window uses,
// under which each marked cassette leaves the view.
void BM_IssueMark(benchmark::State& state) {
  const bool shm = state.range(0) == 1;
  const bool filtered = state.range(1) == 1;
  IssueShop& s = issueShop(int(state.range(0) + 2 * state.range(1)));
  store::RecordStore rs(s.dir->path(), bench::benchClock());
  store::Table& t = rs.cassettes();
  auto openShop = [&] {
    rs.openAll();
    for (store::Table* table : {&rs.cassettes(), &rs.clients(), &rs.employees()}) table->finishPreparation();
    t.setOrder("BARCODE");
    if (filtered) {
      t.setCaseInsensitiveFilter(true);
      t.setFilterText("Mesto='склад'");
      t.setFiltered(true);
    }
  };
  openShop();
  const std::vector<int>& shelf = gShop->contents.shelfCassettes;
  const store::Date today{2004, 3, 15};
  for (auto _ : state) {
    if (s.nextShelf >= shelf.size()) {
      // Every cassette of the shelf is out: under the filter none is left to find, so the
      // shop starts again from its first state.
      if (filtered) {
        state.PauseTiming();
        rs.closeAll();
        bench::copyShopFiles(gShop->base, s.dir->path());
        openShop();
        state.ResumeTiming();
      }
      s.nextShelf = 0;
    }
    size_t k = s.nextShelf++;
    const std::string& code = gShop->contents.barcodes[size_t(shelf[k])];
    if (!t.locate("BARCODE", code)) {
      state.SkipWithError(("cassette " + code + " not found").c_str());
      break;
    }
    t.edit();
    t.setText("MESTO", gShop->contents.cardNumbers[k % gShop->contents.cardNumbers.size()]);
    t.setDate("VYDANO", today);
    t.post();
  }
  state.SetLabel(std::string(shm ? "/dev/shm" : "disk") + (filtered ? ", filtered" : ""));
  rs.closeAll();
}
BENCHMARK(BM_IssueMark)->Args({0, 0})->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_IssueMark)->Args({1, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueMark)->Args({0, 1})->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_IssueMark)->Args({1, 1})->Unit(benchmark::kMicrosecond);

// A post that moves keys far through the production index: a cassette renamed and repriced,
// so its NAME key (40 letters) and PRICE key leave their leaves for others; then the
// write-back. Arg 0 on the disk, 1 in /dev/shm. Counter index_KB: what the index file grew by
// over the run, in kilobytes (the rest of each post's writes are blocks rewritten in place).
void BM_PostMovingIndexKeys(benchmark::State& state) {
  const bool shm = state.range(0) == 1;
  bench::ScratchDir dir(shm ? fs::path("/dev/shm") : fs::path());
  bench::copyShopFiles(gShop->base, dir.path());
  const uintmax_t before = fs::file_size(dir.path() / "CASS.MDX");
  store::RecordStore rs(dir.path(), bench::benchClock());
  rs.openAll();
  for (store::Table* table : {&rs.cassettes(), &rs.clients(), &rs.employees()}) table->finishPreparation();
  store::Table& t = rs.cassettes();
  t.setOrder("BARCODE");
  size_t i = 0;
  int n = 0;
  for (auto _ : state) {
    if (!t.locate("BARCODE", nextKey(i))) {
      state.SkipWithError("a barcode of the table was not found");
      break;
    }
    t.edit();
    t.setText("NAME", "Переименованная кассета " + std::to_string(n % 997));
    t.setInteger("PRICE", 10 + n % 90);
    t.post();
    ++n;
  }
  state.counters["index_KB"] = double(fs::file_size(dir.path() / "CASS.MDX") - before) / 1024;
  state.SetLabel(shm ? "/dev/shm" : "disk");
  rs.closeAll();
}
BENCHMARK(BM_PostMovingIndexKeys)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PostMovingIndexKeys)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a window's showing of the open cassette table costs for the look at the file another
// program may have written: Arg 0 nothing changed (one stat and the header); before each
// showing another program renamed one cassette, which is then taken in with its keys: Arg 1
// a program that writes the table alone (as python3-dbf does: our index file follows it),
// Arg 2 a second copy of ours, which keeps the index file too (it is checked anew).
void BM_ShowAfterOtherWrites(benchmark::State& state) {
  const int writer = int(state.range(0));
  bench::ScratchDir dir;
  bench::copyShopFiles(gShop->base, dir.path());
  store::RecordStore rs(dir.path(), bench::benchClock());
  rs.openAll();
  store::Table& t = rs.cassettes();
  t.finishPreparation();
  t.setOrder("BARCODE");
  std::unique_ptr<store::DbfFile> bare =
      writer == 1 ? store::DbfFile::open(t.filePath(), store::DbfFile::Mode::Shared) : nullptr;
  std::unique_ptr<store::Table> ours = writer == 2 ? cassetteTable(dir.path()) : nullptr;
  if (ours) {
    ours->open();
    ours->finishPreparation();
    ours->setOrder("BARCODE");
  }
  const int name = t.fieldIndex("NAME");
  size_t i = 0;
  int n = 0;
  for (auto _ : state) {
    if (writer != 0) {
      state.PauseTiming();
      const std::string title = "Другая программа " + std::to_string(n++ % 997);
      if (bare) {
        const uint32_t record = uint32_t(i++ * 7919 % bare->recordCount());
        std::string bytes(bare->recordBytes(record));
        const store::FieldInfo& f = bare->fields()[size_t(name)];
        std::string text = *bare->codePage().fromUtf8(title);
        text.resize(size_t(f.width), ' ');
        bytes.replace(1 + f.offset, size_t(f.width), text);
        bare->writeRecord(record, bytes, store::Date{2004, 3, 15});
      } else {
        if (!ours->locate("BARCODE", nextKey(i))) {
          state.SkipWithError("a barcode of the table was not found");
          break;
        }
        ours->edit();
        ours->setText("NAME", title);
        ours->post();
      }
      state.ResumeTiming();
    }
    t.open();
    benchmark::DoNotOptimize(t.recordCount());
  }
  const char* labels[] = {"unchanged", "one cassette renamed by a table-only writer",
                          "one cassette renamed by a second copy"};
  state.SetLabel(labels[writer]);
  bare.reset();
  ours.reset();
  rs.closeAll();
}
BENCHMARK(BM_ShowAfterOtherWrites)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowAfterOtherWrites)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowAfterOtherWrites)->Arg(2)->Unit(benchmark::kMillisecond);

// A bare fdatasync of a 15 MB file on the shop's disk, for reading the issue mark: Arg 1
// after rewriting one record's worth of bytes (what a post leaves), Arg 0 with nothing dirty.
void BM_Fdatasync15MB(benchmark::State& state) {
  fs::path path = gShop->dir.path() / "sync-probe.bin";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    state.SkipWithError("cannot create the probe file");
    return;
  }
  const size_t size = 15u << 20;
  std::string chunk(1u << 20, 'x');
  for (size_t at = 0; at < size; at += chunk.size()) {
    if (::pwrite(fd, chunk.data(), chunk.size(), off_t(at)) != ssize_t(chunk.size())) {
      state.SkipWithError("cannot write the probe file");
    }
  }
  ::fsync(fd);
  const bool dirty = state.range(0) == 1;
  std::string record(150, 'y');
  std::mt19937 rng(7);
  for (auto _ : state) {
    if (dirty) {
      off_t at = off_t(rng() % (size - record.size()));
      if (::pwrite(fd, record.data(), record.size(), at) != ssize_t(record.size())) {
        state.SkipWithError("pwrite failed");
        break;
      }
    }
    ::fdatasync(fd);
  }
  state.SetLabel(dirty ? "after a 150-byte write" : "nothing written");
  ::close(fd);
  fs::remove(path);
}
BENCHMARK(BM_Fdatasync15MB)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Fdatasync15MB)->Arg(0)->Unit(benchmark::kMicrosecond);

// The catalogue's change of order to titles, with the grid asking where the current record
// went right after.
void BM_SetOrderNameFromBarcode(benchmark::State& state) {
  auto t = cassetteTable(gShop->base);
  t->open();
  t->finishPreparation();
  size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t->setOrder("BARCODE");
    t->locate("BARCODE", nextKey(i));
    benchmark::DoNotOptimize(t->rowOfCurrent());
    state.ResumeTiming();
    t->setOrder("NAME");
    benchmark::DoNotOptimize(t->rowOfCurrent());
  }
}
BENCHMARK(BM_SetOrderNameFromBarcode)->Unit(benchmark::kMillisecond);

// The shop with every 50th cassette deleted, the source of each pack.
struct PackSource {
  bench::ScratchDir dir;
  bench::ShopContents contents;
};
PackSource& packSource() {
  static std::unique_ptr<PackSource> p = [] {
    auto s = std::make_unique<PackSource>();
    bench::ShopScale scale;
    scale.deleteEveryNthCassette = 50;
    s->contents = bench::buildShop(s->dir.path(), scale, bench::benchClock());
    return s;
  }();
  return *p;
}

void freshCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove_all(to, ec);
  bench::copyShopFiles(from, to);
}

// Table::pack of the cassettes under exclusive use: the new file, its flush and rename, and
// the tags renumbered; the counter ready_ms is the time until the tags and the index file,
// made anew beside the table's use, are all done as well.
void BM_PackCassettes(benchmark::State& state) {
  PackSource& src = packSource();
  bench::ScratchDir work;
  fs::path base = work.path() / "Base";
  const int expected = int(src.contents.barcodes.size()) - src.contents.deletedCassettes;
  double ready = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(src.dir.path(), base);
    auto t = cassetteTable(base);
    t->setExclusive(true);
    t->open();
    state.ResumeTiming();
    auto started = std::chrono::steady_clock::now();
    t->pack();
    state.PauseTiming();
    t->finishPreparation();
    ready += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    int n = t->recordCount();
    t.reset();
    state.ResumeTiming();
    if (n != expected) {
      state.SkipWithError(("after pack " + std::to_string(n) + " records, expected " +
                           std::to_string(expected)).c_str());
      break;
    }
  }
  state.counters["deleted"] = src.contents.deletedCassettes;
  state.counters["ready_ms"] = state.iterations() ? ready / double(state.iterations()) : 0;
}
BENCHMARK(BM_PackCassettes)->Unit(benchmark::kMillisecond)->Iterations(8);

// The pack of a sign-in as the program does it: the tables open (shared, from the start), then
// all three opened exclusively, packed, closed and reopened shared. Arg 0: nothing deleted
// (the shop of most days); 1: every 50th cassette deleted.
void BM_PackAllAtSignIn(benchmark::State& state) {
  const bool deleted = state.range(0) == 1;
  const fs::path source = deleted ? packSource().dir.path() : gShop->base;
  bench::ScratchDir work;
  fs::path base = work.path() / "Base";
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(source, base);
    auto rs = std::make_unique<store::RecordStore>(base, bench::benchClock());
    rs->openAll();
    state.ResumeTiming();
    rs->closeAll();  // as the main window does before the sign-in dialog
    rs->packAll();
    state.PauseTiming();
    rs.reset();
    state.ResumeTiming();
  }
  state.SetLabel(deleted ? "every 50th cassette deleted" : "nothing deleted");
}
BENCHMARK(BM_PackAllAtSignIn)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PackAllAtSignIn)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// The new day's recount over the shop (cassettes issued up to two weeks ago for one to three
// days): every member with a cassette past its period charged for one day.
void BM_RecountOverdue(benchmark::State& state) {
  bench::ScratchDir work;
  fs::path base = work.path() / "Base";
  int charged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshCopy(gShop->base, base);
    auto rs = std::make_unique<store::RecordStore>(base, bench::benchClock());
    rs->openAll();
    // The sign-in comes first: the tags and index files are made while the password is typed.
    for (store::Table* t : {&rs->cassettes(), &rs->clients(), &rs->employees()}) t->finishPreparation();
    state.ResumeTiming();
    charged = rental::recountOverdue(*rs, store::Date{2004, 3, 15}, 1).charged;
    state.PauseTiming();
    rs.reset();
    state.ResumeTiming();
  }
  state.counters["debits"] = charged;
}
BENCHMARK(BM_RecountOverdue)->Unit(benchmark::kMillisecond)->Iterations(bench::benchCassettes() >= 1000000 ? 1 : 3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef NDEBUG
  std::fprintf(stderr, "warning: store_bench built without NDEBUG; its figures mean little\n");
#endif
  Shop shop;
  shop.base = shop.dir.path();
  auto started = std::chrono::steady_clock::now();
  shop.contents = bench::buildShop(shop.base, bench::ShopScale{}, bench::benchClock());
  {  // the first opening builds each table's production index file
    store::RecordStore rs(shop.base, bench::benchClock());
    rs.openAll();
  }
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  std::fprintf(stderr, "shop of %zu cassettes and %zu clients written with their index files in %.0f ms (%s)\n",
               shop.contents.barcodes.size(), shop.contents.cardNumbers.size(), took.count(), shop.base.c_str());
  shop.locateKeys = shop.contents.barcodes;
  std::shuffle(shop.locateKeys.begin(), shop.locateKeys.end(), std::mt19937(42));
  shop.locateKeys.resize(4096);
  gShop = &shop;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
