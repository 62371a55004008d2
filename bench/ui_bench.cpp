// Timings of the data grid over the benchmark shop's cassettes, headless: binding it, catching
// up after a change of the view, the look a visible grid takes on its timer, and painting one
// screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

#include <QApplication>
#include <QScrollBar>

#include "bench/window_bench.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "ui/data_grid.h"

namespace {

struct Shop {
  bench::ScratchDir dir;
  std::unique_ptr<store::Table> cass;
};
Shop* gShop = nullptr;

// The catalogue's columns.
std::vector<ui::GridColumn> catalogueColumns() {
  return {{"BARCODE", "Код", 6},    {"NAME", "Название", 32},   {"PRICE", "Цена", 4},
          {"SROK", "Срок", 3},      {"POLKA", "Полка", 12},     {"STUDIA", "Студия", 8},
          {"BRALI", "Брали", 4},    {"POSTUP", "Поступление", 8}, {"MESTO", "Место", 6},
          {"VYDANO", "Дата выдачи", 8}};
}

store::Table& cassettes() {
  store::Table& t = *gShop->cass;
  t.setFiltered(false);
  t.setOrder("BARCODE");
  t.first();
  return t;
}

// A grid shown at the size of the catalogue's, bound and caught up.
std::unique_ptr<ui::DataGrid> shownGrid(store::Table& t) {
  auto grid = std::make_unique<ui::DataGrid>();
  grid->resize(742, 300);
  grid->bind(&t, catalogueColumns());
  grid->show();
  grid->sync();
  QCoreApplication::processEvents();
  return grid;
}

void BM_GridBind(benchmark::State& state) {
  store::Table& t = cassettes();
  for (auto _ : state) {
    state.PauseTiming();
    auto grid = std::make_unique<ui::DataGrid>();
    grid->resize(742, 300);
    state.ResumeTiming();
    grid->bind(&t, catalogueColumns());
    grid->sync();
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridBind)->Unit(benchmark::kMillisecond);

// The grid catching up after the order changed between title and code (the store builds the
// new view on the grid's first question, so that is in the figure too) and painting.
void BM_GridSyncAfterOrderChange(benchmark::State& state) {
  store::Table& t = cassettes();
  auto grid = shownGrid(t);
  bool byName = false;
  for (auto _ : state) {
    state.PauseTiming();
    byName = !byName;
    t.setOrder(byName ? "NAME" : "BARCODE");
    state.ResumeTiming();
    grid->sync();
    grid->viewport()->repaint();
  }
}
BENCHMARK(BM_GridSyncAfterOrderChange)->Unit(benchmark::kMillisecond);

// The same after the filter was switched between the cassettes on the shelf and all.
void BM_GridSyncAfterFilterChange(benchmark::State& state) {
  store::Table& t = cassettes();
  t.setCaseInsensitiveFilter(true);
  t.setFilterText("Mesto='склад'");
  auto grid = shownGrid(t);
  bool on = false;
  for (auto _ : state) {
    state.PauseTiming();
    on = !on;
    t.setFiltered(on);
    state.ResumeTiming();
    grid->sync();
    grid->viewport()->repaint();
  }
  t.setFiltered(false);
}
BENCHMARK(BM_GridSyncAfterFilterChange)->Unit(benchmark::kMillisecond);

// What a visible grid pays on each tick of its timer when nothing changed.
void BM_GridSyncUnchanged(benchmark::State& state) {
  store::Table& t = cassettes();
  auto grid = shownGrid(t);
  for (auto _ : state) grid->sync();
}
BENCHMARK(BM_GridSyncUnchanged)->Unit(benchmark::kMicrosecond);

// One screen of rows painted at a random place of the list.
void BM_GridPaintOneScreen(benchmark::State& state) {
  store::Table& t = cassettes();
  auto grid = shownGrid(t);
  QScrollBar* bar = grid->verticalScrollBar();
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    bar->setValue(int(random() % unsigned(bar->maximum() + 1)));
    state.ResumeTiming();
    grid->viewport()->repaint();
  }
  state.SetLabel(std::to_string(grid->viewport()->height() / std::max(grid->rowHeight(0), 1)) + " rows");
}
BENCHMARK(BM_GridPaintOneScreen)->Unit(benchmark::kMillisecond);

// A click on a row far down: the record becomes current and the grid follows.
void BM_GridClickFarRow(benchmark::State& state) {
  store::Table& t = cassettes();
  t.setOrder("NAME");
  auto grid = shownGrid(t);
  std::mt19937 random(11);
  for (auto _ : state) {
    int row = int(random() % unsigned(t.recordCount()));
    grid->setCurrentIndex(grid->model()->index(row, 1));
    QCoreApplication::processEvents();
    if (t.rowOfCurrent() != row) state.SkipWithError("the clicked row did not become current");
  }
}
BENCHMARK(BM_GridClickFarRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::startWindowBench(argc, argv, "ui_bench")) return 1;
  QApplication app(argc, argv);
  Shop shop;
  bench::writeTimedShop(shop.dir.path());
  shop.cass = std::make_unique<store::Table>(store::cassetteTableDef(), shop.dir.path(), bench::benchClock());
  shop.cass->open();
  shop.cass->finishPreparation();
  gShop = &shop;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  shop.cass.reset();
  return 0;
}
