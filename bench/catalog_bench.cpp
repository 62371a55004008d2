// Timings of the cassette catalogue over the benchmark shop, headless: showing the window (the
// statistics pass, the view of the radio groups, the grid caught up and painted) and each
// choice of either radio group.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include <QAbstractButton>
#include <QApplication>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/window_bench.h"
#include "catalog/UnitCass.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"
#include "ui/radio_group.h"

namespace {

app::Program* gProgram = nullptr;

TFormCass& catalogue() { return *gProgram->windows().FormCass; }

// The window shown as its button shows it, but without waiting in a modal loop of its own.
void showCatalogue() {
  TFormCass& c = catalogue();
  c.show();
  QCoreApplication::processEvents();  // the first paint
}

void closeCatalogue() {
  catalogue().reject();
  QCoreApplication::processEvents();
}

void BM_CatalogueShow(benchmark::State& state) {
  for (auto _ : state) {
    showCatalogue();
    state.PauseTiming();
    closeCatalogue();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CatalogueShow)->Unit(benchmark::kMillisecond);

// The grid caught up with the table and one screen of it painted at once.
void paintGrid() {
  ui::DataGrid* grid = catalogue().DBGrid1;
  grid->sync();
  grid->viewport()->repaint();
}

// One radio item chosen by a click, from the first item of its group (the view to compare with
// is the whole table, the heaviest to leave), then the grid caught up.
void choose(ui::RadioGroup* group, int item, benchmark::State& state) {
  showCatalogue();
  for (auto _ : state) {
    state.PauseTiming();
    group->item(0)->click();
    catalogue().DBGrid1->sync();
    state.ResumeTiming();
    group->item(item)->click();
    paintGrid();
  }
  state.counters["shown"] = double(catalogue().DBGrid1->model()->rowCount());
  closeCatalogue();
}

void BM_CatalogueOrderChoice(benchmark::State& state) {
  choose(catalogue().RadioGroup1, int(state.range(0)), state);
}
BENCHMARK(BM_CatalogueOrderChoice)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

void BM_CatalogueViewChoice(benchmark::State& state) {
  choose(catalogue().RadioGroup2, int(state.range(0)), state);
}
BENCHMARK(BM_CatalogueViewChoice)->DenseRange(1, 7)->Unit(benchmark::kMillisecond);

// The eight views chosen one after another, round and round: no condition is chosen twice in
// a row, so whatever the store keeps of the last conditions is tried too. One choice each.
void BM_CatalogueViewRound(benchmark::State& state) {
  showCatalogue();
  ui::RadioGroup* group = catalogue().RadioGroup2;
  int item = 0;
  for (auto _ : state) {
    item = (item + 1) % group->count();
    group->item(item)->click();
    paintGrid();
  }
  closeCatalogue();
}
BENCHMARK(BM_CatalogueViewRound)->Unit(benchmark::kMillisecond);

// The quick search of a title by its first word, typed into the search box and sent with
// Enter, in the order the window opens with (by code): each search finds the first title of
// that word in code order.
void BM_CatalogueQuickSearch(benchmark::State& state) {
  showCatalogue();
  const QString words[] = {QStringLiteral("Тайный"), QStringLiteral("ночной"), QStringLiteral("Брат"),
                           QStringLiteral("Ледяной"), QStringLiteral("Кин")};
  size_t i = 0;
  for (auto _ : state) {
    catalogue().Poisk(words[i++ % std::size(words)]);
    paintGrid();
  }
  closeCatalogue();
}
BENCHMARK(BM_CatalogueQuickSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::startWindowBench(argc, argv, "catalog_bench")) return 1;
  QApplication app(argc, argv);
  bench::ScratchDir dir;
  bench::writeTimedShop(dir.path() / "Base");

  bench::SilentDialogs dialogs;
  {
    app::Program program(shop::Services{bench::benchClock(), dialogs, dir.path(), dir.path() / "C"});
    if (!program.create()) return 1;
    bench::finishPreparation(*program.windows().Form1);
    gProgram = &program;
    benchmark::RunSpecifiedBenchmarks();
    gProgram = nullptr;
  }
  benchmark::Shutdown();
  return dialogs.shown == 0 ? 0 : 1;
}
