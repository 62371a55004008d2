// Timings of the desk over the benchmark shop (100,000 cassettes and 50,000 clients unless
// bench/run.sh is given another size), through the real windows headless: one cassette added
// to an issue (locate, mark, post with the write-back, the holder's view, the grid brought up
// to date and painted) and one cassette returned (prompt answered, journal saved, cassette put
// back, deposit settled or member looked up); and, for comparison, the window opened with a
// member chosen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/window_bench.h"
#include "rental/Unit3.h"
#include "rental/desk_rules.h"
#include "store/values/date.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "ui/data_grid.h"
#include "ui/dialogs.h"

namespace {

// Answers every box at once: each confirmation with `confirmAnswer`, the prompt with the
// next queued code. An error box is a broken run.
class BenchDialogs final : public ui::Dialogs {
 public:
  void information(QWidget*, const QString&) override {}
  bool confirm(QWidget*, const QString&) override { return confirmAnswer; }
  QString input(QWidget*, const QString&, const QString&, const QString&) override {
    if (inputs.empty()) return {};
    QString next = inputs.front();
    inputs.pop_front();
    return next;
  }
  std::optional<QString> saveFile(QWidget*, const ui::SaveFileRequest&) override { return std::nullopt; }
  void error(QWidget*, const QString& text) override { lastError = text.toStdString(); }

  bool confirmAnswer = true;
  std::deque<QString> inputs;
  std::string lastError;
};

struct Desk {
  bench::ScratchDir dir;
  bench::ShopContents contents;
  BenchDialogs dialogs;
  std::unique_ptr<app::Program> program;
  size_t nextShelf = 0;  // the next cassette on the shelf to use

  TForm1& form1() { return *program->windows().Form1; }
  TForm3& form3() { return *program->windows().Form3; }
  const std::string& shelfCode() {
    const std::vector<int>& shelf = contents.shelfCassettes;
    return contents.barcodes[size_t(shelf[nextShelf++ % shelf.size()])];
  }
};
Desk* gDesk = nullptr;

// A fresh issue to `card` ("200": a deposit) in the issue window, shown without a modal loop.
// False when the card was refused (a member already holding four).
bool openIssue(const std::string& card) {
  TForm3& w = gDesk->form3();
  if (w.isVisible()) w.close();  // unregistered: its cassettes go back on the shelf
  w.show();
  w.Edit1->setText(QString::fromStdString(card));
  w.Button2Click();
  return w.Edit2->isEnabled();
}

// Opens an issue to the next member who can take three more cassettes.
void openMemberIssue(size_t& member) {
  const std::vector<std::string>& cards = gDesk->contents.cardNumbers;
  for (size_t tries = 0; tries < cards.size(); ++tries) {
    const std::string& card = cards[member++ % cards.size()];
    if (openIssue(card) && gDesk->form1().Table1().recordCount() == 0) return;
  }
}

// Arg 0: to a member; 1: against a deposit, whose view holds every cassette out on deposit.
void BM_DeskAddCassette(benchmark::State& state) {
  const bool deposit = state.range(0) == 1;
  Desk& d = *gDesk;
  TForm3& w = d.form3();
  d.dialogs.confirmAnswer = true;  // "Добавить ещё кассеты?"
  size_t member = 0;
  auto fresh = [&] {
    if (deposit) openIssue(rental::kDepositCard);
    else openMemberIssue(member);
  };
  fresh();
  for (auto _ : state) {
    if (w.issueList().size() == 3) {  // room is left for one more: start again
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
    const size_t listed = w.issueList().size();
    w.Edit2->setText(QString::fromStdString(d.shelfCode()));
    w.Button4Click();
    w.DBGrid2->repaint();
    if (w.issueList().size() != listed + 1) {
      state.SkipWithError(("the cassette was not listed: " + d.dialogs.lastError).c_str());
      break;
    }
  }
  w.close();
  state.SetLabel(deposit ? "deposit" : "member");
}
BENCHMARK(BM_DeskAddCassette)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskAddCassette)->Arg(1)->Unit(benchmark::kMillisecond);

// The window opened and a member chosen with "ОК": the window closes both tables when it
// opens, so this takes opening them again with their indexes, then the member's two views.
void BM_DeskOpenIssue(benchmark::State& state) {
  size_t member = 0;
  for (auto _ : state) openMemberIssue(member);
  gDesk->form3().close();
}
BENCHMARK(BM_DeskOpenIssue)->Unit(benchmark::kMillisecond);

// Marks `n` cassettes from the shelf out, to members (each one cassette) or on deposit, issued
// long enough ago that a deposit is late; answers their codes.
std::vector<std::string> markOut(size_t n, bool deposit, size_t& member) {
  Desk& d = *gDesk;
  store::Table& t1 = d.form1().Table1();
  t1.open();
  t1.setFiltered(false);
  const store::Date issued = store::Date{2004, 3, 15}.addDays(-5);
  std::vector<std::string> codes;
  for (size_t i = 0; i < n; ++i) {
    const std::string code = d.shelfCode();
    if (!t1.locate("BARCODE", code)) continue;
    t1.edit();
    t1.setText("MESTO", deposit ? store::kDeposit : d.contents.cardNumbers[member++ % d.contents.cardNumbers.size()]);
    t1.setDate("VYDANO", issued);
    t1.post();
    codes.push_back(code);
  }
  return codes;
}

// Arg 0: a member's cassette (the member looked up, one fewer in hand posted); 1: a late
// deposit (the fine rung up and journalled twice over).
void BM_DeskReturn(benchmark::State& state) {
  const bool deposit = state.range(0) == 1;
  Desk& d = *gDesk;
  size_t member = 0;
  std::vector<std::string> codes;
  size_t next = 0;
  for (auto _ : state) {
    if (next == codes.size()) {
      state.PauseTiming();
      codes = markOut(256, deposit, member);
      next = 0;
      state.ResumeTiming();
    }
    const std::string& code = codes[next++];
    d.dialogs.inputs.push_back(QString::fromStdString(code));
    d.form1().ButtonVozvratClick();
    state.PauseTiming();
    store::Table& t1 = d.form1().Table1();
    const bool back = t1.isOpen() &&
                      t1.locate("BARCODE;MESTO", {store::Value::text(code), store::Value::text(store::kOnShelf)});
    state.ResumeTiming();
    if (!back) {
      state.SkipWithError(("the cassette did not come back: " + d.dialogs.lastError).c_str());
      break;
    }
  }
  state.SetLabel(deposit ? "late deposit" : "member");
}
BENCHMARK(BM_DeskReturn)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeskReturn)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::startWindowBench(argc, argv, "desk_bench")) return 1;
  QApplication app(argc, argv);
  Desk desk;
  desk.contents = bench::writeTimedShop(desk.dir.path() / "Base");
  std::filesystem::create_directories(desk.dir.path() / "C");
  desk.program = std::make_unique<app::Program>(
      shop::Services{bench::benchClock(), desk.dialogs, desk.dir.path(), desk.dir.path() / "C"});
  if (!desk.program->create()) {
    std::fprintf(stderr, "the program did not start: %s\n", desk.dialogs.lastError.c_str());
    return 1;
  }
  bench::finishPreparation(desk.form1());
  gDesk = &desk;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gDesk = nullptr;
  desk.program.reset();
  return 0;
}
