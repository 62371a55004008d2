// The program's start up to the sign-in window, each run in a fresh process as the shop starts
// it: the windows created, the tables opened, then the sign-in's pack under exclusive use and
// the shared reopening, the dialog shown with its names. Its figure is the wall time from the
// start of the process to the dialog on the screen; its counters are the process's memory at
// that moment (peak_MB: the most it ever held; anon_MB and file_MB: what it holds of its own
// and of mapped files), and ready_peak_MB: the most it held once the tags and index files,
// made ready meanwhile, are all done.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QApplication>
#include <QComboBox>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/child_run.h"
#include "bench/window_bench.h"
#include "signin/UnitParol.h"
#include "store/record_store.h"
#include "ui/dialogs.h"


namespace {

namespace fs = std::filesystem;

// The child: starts the program on the shop in `dir` and stops once the sign-in dialog shows
// its names, printing "names peak_kB anon_kB file_kB".
int runStart(const fs::path& dir) {
  int argc = 1;
  char name[] = "start_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  bench::SilentDialogs dialogs;
  app::Program program(shop::Services{bench::benchClock(), dialogs, dir, dir / "C"});
  if (!program.create()) return 1;
  TForm1& form1 = *program.windows().Form1;
  form1.show();
  // What the main window's showing does up to the dialog: the tables closed, the dialog shown
  // (its showing packs and reopens them and fills the names).
  form1.store().closeAll();
  TPasswordDlg& dlg = *program.windows().PasswordDlg;
  dlg.show();
  QCoreApplication::processEvents();
  const int names = dlg.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->count();
  std::printf("%d %ld %ld %ld\n", names, bench::statusKb("VmHWM"), bench::statusKb("RssAnon"), bench::statusKb("RssFile"));
  std::fflush(stdout);
  // The tags and index files still being made while the cashier types the password.
  for (store::Table* t : {&form1.Table1(), &form1.Table2(), &form1.Table3()}) t->finishPreparation();
  std::printf("%ld\n", bench::statusKb("VmHWM"));
  std::fflush(stdout);
  return dialogs.shown == 0 && names > 0 ? 0 : 1;
}

fs::path gShopDir;
std::string gSelf;

void BM_StartToSignInWindow(benchmark::State& state) {
  long peak = 0, anon = 0, file = 0, peakReady = 0;
  for (auto _ : state) {
    bench::ChildRun child;
    auto started = std::chrono::steady_clock::now();
    if (!child.start(gSelf, {"--start-in", gShopDir.string()})) {
      state.SkipWithError("cannot start the program");
      break;
    }
    const std::string line = child.readLine();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    peakReady = std::atol(child.readLine().c_str());
    int names = 0;
    if (std::sscanf(line.c_str(), "%d %ld %ld %ld", &names, &peak, &anon, &file) != 4 || !child.succeeded()) {
      state.SkipWithError(("the start failed: " + line).c_str());
      break;
    }
    state.SetIterationTime(took.count());
  }
  state.counters["peak_MB"] = double(peak) / 1024;
  state.counters["ready_peak_MB"] = double(peakReady) / 1024;
  state.counters["anon_MB"] = double(anon) / 1024;
  state.counters["file_MB"] = double(file) / 1024;
}
BENCHMARK(BM_StartToSignInWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (const std::string shop = bench::childFolder(argc, argv, "--start-in"); !shop.empty()) return runStart(shop);
  if (!bench::startWindowBench(argc, argv, "start_bench")) return 1;
  bench::ScratchDir dir;
  gShopDir = dir.path();
  gSelf = bench::ownProgram();
  bench::writeTimedShop(dir.path() / "Base");
  fs::create_directories(dir.path() / "C");
  {  // the shop's first opening writes the index files, as the setup tool's tables have them
    store::RecordStore rs(dir.path() / "Base", bench::benchClock());
    rs.openAll();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
