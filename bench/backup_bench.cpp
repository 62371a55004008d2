// The first sign-in of the day with and without its daily backup, each run in a fresh process
// on the shop: from the password's OK to the main window signed in (the shared reopening, the
// check, the day file, the backup's snapshot when there is one, the recount-date check). Its
// counters are the process's memory: peak_MB the most it held when the window was signed in,
// packed_peak_MB the most it held once the archive was packed beside the window as well, and
// packing_s how long that packing went on after the sign-in.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/child_run.h"
#include "bench/window_bench.h"
#include "journal/recount_date.h"
#include "platform/places.h"
#include "shop/day_start.h"
#include "signin/UnitParol.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "tools/employees.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "касса-2004";

// The child: the program on the shop in `dir` up to the sign-in dialog, the administrator's
// password given, and the timing from OK to the end of the sign-in. Prints
// "seconds peak_kB packed_peak_kB packing_seconds".
int runSignIn(const fs::path& dir) {
  int argc = 1;
  char name[] = "backup_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  bench::SilentDialogs dialogs;
  app::Program program(shop::Services{bench::benchClock(), dialogs, dir, dir / "C"});
  if (!program.create()) return 1;
  TForm1& form1 = *program.windows().Form1;
  form1.show();
  TPasswordDlg& dlg = *program.windows().PasswordDlg;
  Clock::time_point ok{};
  // The dialog is modal: answered from the event loop once it shows, after its pack.
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    // Only the dialog itself, not a progress window over it (the pack at a large shop).
    if (QApplication::activeModalWidget() != &dlg || ok != Clock::time_point{}) return;
    // The tags and index files made ready while the cashier types.
    for (store::Table* t : {&form1.Table1(), &form1.Table2(), &form1.Table3()}) t->finishPreparation();
    dlg.ComboBox1->setCurrentIndex(dlg.ComboBox1->findText(QString::fromUtf8(store::kAdministrator)));
    dlg.Password->setText(QString::fromUtf8(kPassword));
    ok = Clock::now();
    dlg.OKBtnClick();
  });
  answer.start();
  form1.FormShow();
  const Clock::time_point signedIn = Clock::now();
  answer.stop();
  const long peak = bench::statusKb("VmHWM");
  if (!shop::finishDailyBackup().empty()) return 1;
  const Clock::time_point packed = Clock::now();
  std::printf("%.4f %ld %ld %.3f\n", std::chrono::duration<double>(signedIn - ok).count(), peak, bench::statusKb("VmHWM"),
              std::chrono::duration<double>(packed - signedIn).count());
  std::fflush(stdout);
  return dialogs.shown == 0 && form1.signedIn() && ok != Clock::time_point{} ? 0 : 1;
}

fs::path gShopDir;
std::string gSelf;

const fs::path& archiveOfToday() {
  static const fs::path p = gShopDir / "Backup/videoprokat-2004-03-15.zip";
  return p;
}

void BM_FirstSignInOfTheDay(benchmark::State& state) {
  const bool withBackup = state.range(0) != 0;
  state.SetLabel(withBackup ? "with the daily backup" : "the day's archive already there");
  double packing = 0;
  long peak = 0, packedPeak = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove_all(gShopDir / "Backup", ec);
    if (!withBackup) {
      fs::create_directories(gShopDir / "Backup");
      std::ofstream(archiveOfToday()) << "an archive written earlier today";
    }
    bench::ChildRun child;
    if (!child.start(gSelf, {"--sign-in", gShopDir.string()})) {
      state.SkipWithError("cannot start the program");
      break;
    }
    const std::string line = child.readLine();
    double took = 0;
    if (std::sscanf(line.c_str(), "%lf %ld %ld %lf", &took, &peak, &packedPeak, &packing) != 4 || !child.succeeded()) {
      state.SkipWithError(("the sign-in failed: " + line).c_str());
      break;
    }
    if (withBackup && !fs::is_regular_file(archiveOfToday())) {
      state.SkipWithError("no archive was written");
      break;
    }
    state.SetIterationTime(took);
  }
  state.counters["peak_MB"] = double(peak) / 1024;
  state.counters["packed_peak_MB"] = double(packedPeak) / 1024;
  state.counters["packing_s"] = packing;
}
BENCHMARK(BM_FirstSignInOfTheDay)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  if (const std::string shop = bench::childFolder(argc, argv, "--sign-in"); !shop.empty()) return runSignIn(shop);
  if (!bench::startWindowBench(argc, argv, "backup_bench")) return 1;
  bench::ScratchDir dir;
  gShopDir = dir.path();
  gSelf = bench::ownProgram();
  bench::writeTimedShop(dir.path() / "Base");
  const fs::path hidden = platform::hiddenDayDir(dir.path() / "C");
  fs::create_directories(hidden);
  // Recounted today already: the sign-in's own work is all that is timed.
  journal::writeRecountDate({dir.path(), hidden}, {2004, 3, 15});
  setup::setEmployeePassword(dir.path() / "Base", store::kAdministrator, kPassword, bench::benchClock());
  {  // the shop's first opening writes the index files, as the setup tool's tables have them
    store::RecordStore rs(dir.path() / "Base", bench::benchClock());
    rs.openAll();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
