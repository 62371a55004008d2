// Opening «Выручка» over a year of day files, headless: the window made, its month and the
// twelve months' totals read from 365 day files, the charts and the table drawn. The target
// is under 100 ms.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <QApplication>
#include <QPushButton>

#include "bench/window_bench.h"
#include "journal/UnitTakings.h"
#include "journal/day_files.h"
#include "journal/journal.h"
#include "platform/code_page.h"
#include "shop/services.h"
#include "ui/qt_dialogs.h"

namespace {

namespace fs = std::filesystem;

fs::path gDayDir;

// A busy day at the desk: some forty entries, about three kilobytes, as the program writes them.
std::string dayFile(const store::Date& day, int n) {
  journal::Journal j;
  j.addEntry("\r\nвошел Смирнова Ольга\t" + day.shortText() + "\t\t10:00:00\r\n");
  for (int e = 0; e < 40; ++e) {
    std::string time = store::longTimeText(10 + e / 4, (e * 13) % 60, e);
    switch ((n + e) % 5) {
      case 0:
      case 1:
        j.addEntry("\r\nвыдача\t" + time);
        j.addEntry(e % 7 ? "\t" + std::to_string(1001 + e) : std::string("\tЗалог"));
        j.addEntry("\t\t" + std::to_string(100000 + n * 40 + e));
        j.addEntry("\t\tоплачено 25 руб.");
        break;
      case 2:
      case 3:
        j.addEntry("\r\nвозврат\t" + time);
        j.addEntry("\t" + std::to_string(1001 + e));
        j.addEntry("\t\t" + std::to_string(100000 + e));
        break;
      default:
        j.addEntry("\r\nПроплата \t" + time);
        j.addEntry("\t" + std::to_string(1001 + e));
        j.addEntry("\t\t\t150 руб.");
    }
  }
  j.setTakings(store::Amount::fromRoubles(300 + (n * 37) % 900));
  return *platform::utf8ToCp1251(j.text());
}

void BM_TakingsOpenAtAYearOfDayFiles(benchmark::State& state) {
  ui::QtDialogs dialogs;
  shop::Services services{bench::benchClock(), dialogs, gDayDir, gDayDir};
  for (auto _ : state) {
    TFormTakings window(services, gDayDir, nullptr);
    window.show();                       // reads the month and the twelve months, fills the charts
    QCoreApplication::processEvents();   // the first paint
    benchmark::DoNotOptimize(window.monthTotals().size());
    window.reject();
  }
}
BENCHMARK(BM_TakingsOpenAtAYearOfDayFiles)->Unit(benchmark::kMillisecond);

// The reading alone: the twelve months' day files through the book the window keeps.
void BM_TakingsReadAYear(benchmark::State& state) {
  platform::DateTime now = bench::benchClock().now();
  for (auto _ : state) {
    journal::TakingsBook book(gDayDir);
    for (auto [y, m] : journal::twelveMonthsTo(now.year, now.month)) benchmark::DoNotOptimize(book.month(y, m).total);
  }
}
BENCHMARK(BM_TakingsReadAYear)->Unit(benchmark::kMillisecond);

// One month back: the month's files read (the twelve before it but one are known) and drawn.
void BM_TakingsMonthBack(benchmark::State& state) {
  ui::QtDialogs dialogs;
  shop::Services services{bench::benchClock(), dialogs, gDayDir, gDayDir};
  TFormTakings window(services, gDayDir, nullptr);
  window.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    window.ButtonPrev->click();
    QCoreApplication::processEvents();
    state.PauseTiming();
    window.ButtonNext->click();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  window.reject();
}
BENCHMARK(BM_TakingsMonthBack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::startWindowBench(argc, argv, "takings_bench")) return 1;
  QApplication application(argc, argv);
  bench::ScratchDir dir;
  gDayDir = dir.path();
  platform::DateTime now = bench::benchClock().now();
  const store::Date today{now.year, now.month, now.day};
  size_t bytes = 0;
  for (int back = 0; back < 365; ++back) {
    store::Date day = today.addDays(-back);
    std::string file = dayFile(day, back);
    bytes += file.size();
    journal::writeHiddenFile(gDayDir / (day.shortText() + ".vip"), file);
  }
  std::fprintf(stderr, "365 day files, %zu KB in all\n", bytes / 1024);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
