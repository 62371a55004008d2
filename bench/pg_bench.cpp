// The shop on a PostgreSQL server of this machine at chain scale (1M cassettes and 500k
// clients unless VP_BENCH_CASSETTES says otherwise): the counter's windows headless over the
// database (tables opened, the sign-in's pack, the catalogue, the issue window, a cassette
// added and an issue registered), the new day's recount, and then eight counters issuing and
// returning at once, each a copy of this program at its own desk, with the sums checked
// afterwards.
// bench/pg_bench.sh makes the throwaway server and names it in VP_BENCH_DATABASE.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLineEdit>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/child_run.h"
#include "bench/pg_counter_desk.h"
#include "bench/pg_counters.h"
#include "bench/shop_fixture.h"
#include "catalog/UnitCass.h"
#include "rental/Unit3.h"
#include "rental/database_recount.h"
#include "store/values/date.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_storage.h"
#include "tools/copy_command.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each figure once per run as "name: value", the target beside it.
void report(const char* what, double ms, double targetMs) {
  std::printf("%-44s %10.1f ms   (target < %.0f ms)%s\n", what, ms, targetMs, ms < targetMs ? "" : "   MISSED");
  std::fflush(stdout);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Answers the desk's boxes: confirmations with `confirmAnswer`; an error is kept for the log.
class BenchDialogs final : public ui::Dialogs {
 public:
  void information(QWidget*, const QString&) override {}
  bool confirm(QWidget*, const QString&) override { return confirmAnswer; }
  QString input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  std::optional<QString> saveFile(QWidget*, const ui::SaveFileRequest&) override { return std::nullopt; }
  void error(QWidget*, const QString& text) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
    ++errors;
  }
  bool confirmAnswer = false;
  int errors = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (const std::string folder = bench::childFolder(argc, argv, bench::kCounterFlag); !folder.empty()) {
    QApplication app(argc, argv);
    return bench::runCounterAtDesk(folder);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifndef NDEBUG
  std::fprintf(stderr, "warning: pg_bench built without NDEBUG; its figures mean little\n");
#endif
  const char* uriEnv = std::getenv("VP_BENCH_DATABASE");
  if (!uriEnv || !*uriEnv) {
    std::fprintf(stderr, "VP_BENCH_DATABASE is not set: run bench/pg_bench.sh\n");
    return 2;
  }
  const std::string uri = uriEnv;
  const int seconds = std::getenv("VP_BENCH_SECONDS") ? std::atoi(std::getenv("VP_BENCH_SECONDS")) : 60;
  QApplication app(argc, argv);
  const platform::Clock& clock = bench::benchClock();

  // The shop written as dBASE tables, then moved over with the setup tool's copy.
  bench::ScratchDir shopDir, counterDir;
  bench::ShopScale scale;
  auto started = Clock::now();
  bench::ShopContents contents = bench::buildShop(shopDir.path() / "Base", scale, clock);
  std::printf("shop of %d cassettes and %d clients written in %.0f ms\n", scale.cassettes, scale.clients,
              msSince(started));
  {
    std::ofstream recount(shopDir.path() / "posldate.vip");  // recounted this morning
    recount << "15.03.04";
  }
  started = Clock::now();
  setup::copyFolderToDatabase(shopDir.path(), shopDir.path() / "C", uri, clock);
  std::printf("copied into the database in %.0f ms\n", msSince(started));
  {
    store::pg::Connection c(uri);
    c.exec("VACUUM ANALYZE");
    started = Clock::now();
    store::pg::Result r = c.exec("SELECT id, xmin::text, deleted, * FROM cass ORDER BY id");
    std::printf("(the cassettes' rows alone, as the table reads them, came from the server in %.0f ms)\n",
                msSince(started));
  }

  // A counter: its program folder names the database.
  {
    std::ofstream conf(counterDir.path() / "videoprokat.conf");
    conf << "database = " << uri << "\ncounter = Касса 1\n";
  }
  BenchDialogs dialogs;
  {
    app::Program program(shop::Services{clock, dialogs, counterDir.path(), counterDir.path() / "C"});
    started = Clock::now();
    if (!program.create()) return 1;
    report("tables opened (start, before the sign-in)", msSince(started), 1500);
    TForm1& form1 = *program.windows().Form1;
    started = Clock::now();
    program.day().store().packAll();
    report("the sign-in's pack (exclusive, reopened)", msSince(started), 1500);
    form1.Table1().finishPreparation();
    form1.Table2().finishPreparation();
    form1.Table3().finishPreparation();

    std::vector<double> times;
    TFormCass& cat = *program.windows().FormCass;
    for (int i = 0; i < 5; ++i) {
      started = Clock::now();
      cat.show();
      QCoreApplication::processEvents();
      times.push_back(msSince(started));
      cat.reject();
      QCoreApplication::processEvents();
    }
    report("catalogue shown (median of 5)", median(times), 50);

    // The issue window with a member chosen, a cassette added, the issue registered.
    TForm3& w = *program.windows().Form3;
    std::vector<double> opened, added, registered;
    size_t shelf = 0, member = 0;
    for (int i = 0; i < 5; ++i) {
      if (w.isVisible()) w.close();
      std::string card;
      started = Clock::now();
      for (;;) {  // the next member who may take one more
        card = contents.cardNumbers[member++ % contents.cardNumbers.size()];
        w.show();
        w.Edit1->setText(QString::fromStdString(card));
        w.Button2Click();
        if (w.Edit2->isEnabled()) break;
        w.close();
      }
      opened.push_back(msSince(started));
      dialogs.confirmAnswer = false;  // "Добавить ещё кассеты?" No: on to the registration
      const std::string code =
          contents.barcodes[size_t(contents.shelfCassettes[(shelf++ * 7919) % contents.shelfCassettes.size()])];
      started = Clock::now();
      w.Edit2->setText(QString::fromStdString(code));
      w.Button4Click();
      added.push_back(msSince(started));
      if (w.issueList().empty()) {
        std::fprintf(stderr, "the cassette %s was not listed\n", code.c_str());
        continue;
      }
      dialogs.confirmAnswer = true;
      started = Clock::now();
      w.Button3Click();
      registered.push_back(msSince(started));
      if (!w.issueRegistered()) std::fprintf(stderr, "the issue was not registered\n");
      if (w.isVisible()) w.close();
    }
    report("issue window, a member chosen (median of 5)", median(opened), 50);
    report("a cassette added to the issue (median)", median(added), 20);
    report("«Зарегистрировать», the window closing (median)", median(registered), 20);

    // The new day: one day since the database's recount date, recounted as the first sign-in
    // of the day does it (one transaction, the date's row locked), over the tables the counter
    // has open. The walk's end is heard from its progress; the rest is the server's
    // subtraction, the commit and the client table taking the new balances in.
    store::pg::Connection& conn = *program.day().clientsConnection()->get();
    const int cassettes = program.day().store().cassettes().recordCount();
    double walkedMs = 0;
    started = Clock::now();
    std::optional<rental::RecountResult> rr = rental::runDatabaseRecount(
        program.day().store(), conn, store::Date{2004, 3, 16}, [&](int done, int total) {
          if (done == total) walkedMs = msSince(started);
        });
    const double recountMs = msSince(started);
    if (!rr) {
      std::fprintf(stderr, "the recount found the day done already\n");
      return 1;
    }
    std::printf("recount: %d debits, %d cassettes of unknown holders, %d cassettes walked in %.0f ms\n", rr->charged,
                rr->unknownHolders, cassettes, walkedMs);
    report("recount of the new day", recountMs, 5000);
    started = Clock::now();
    program.day().store().clients().open();
    std::printf("(the client table's next look after it: %.1f ms)\n", msSince(started));
  }

  // The counters: each a copy of this program over its own folder, the desk's windows driven
  // headless. One alone first, for comparison with the eight at once.
  const std::string self = bench::ownProgram();
  const bench::CounterRunResult alone = bench::runCounters(self, uri, 1, 10);
  bench::printCounterRun(alone, 1);
  report("one counter alone: a desk step (p50)", alone.all.p50, 20);
  const bench::CounterRunResult run = bench::runCounters(self, uri, 8, seconds);
  bench::printCounterRun(run, 8);
  report("desk step p99 with 8 counters", run.all.p99, 50);
  return alone.sumsAgree && run.sumsAgree && dialogs.errors == 0 ? 0 : 1;
}
