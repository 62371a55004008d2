// A counter at work over the shop's database: it picks a member and a cassette at random (its
// own seed), issues through the issue window as the cashier types, and gives back cassettes it
// issued through "Возврат". Another counter taking the same cassette first is an everyday
// race: the window must refuse it with its own message and nothing else.
#include "bench/pg_counter_desk.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "app/program.h"
#include "bench/child_run.h"
#include "bench/shop_fixture.h"
#include "rental/Unit3.h"
#include "shop/counter_conf.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/shop_tables.h"
#include "tests/support/modal.h"
#include "tests/support/scripted_dialogs.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

const QString kTaken = QStringLiteral("Такой кассеты нет или она на руках!");
const QString kLimit = QStringLiteral("У клиента на руках 4 или более кассет,\r\nдальнейшая выдача запрещена!");

std::string tabs(std::string line) {
  for (char& c : line)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return line;
}

struct Picks {
  int seconds = 0;
  std::vector<std::string> members, cassettes;
};

void readPicks(const fs::path& file, Picks& p) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("seconds ", 0) == 0) p.seconds = std::stoi(line.substr(8));
    else if (line.rfind("m ", 0) == 0) p.members.push_back(line.substr(2));
    else if (line.rfind("c ", 0) == 0) p.cassettes.push_back(line.substr(2));
  }
}

// The run's picks; the counter's own members instead when its folder names them.
Picks readPicks(const fs::path& folder) {
  Picks p;
  readPicks(folder.parent_path() / kDeskPicks, p);
  if (fs::exists(folder / kDeskPicks)) {
    p.members.clear();
    readPicks(folder / kDeskPicks, p);
  }
  return p;
}

// The number at the end of the counter's name («Касса 3»): its seed, so each counter picks
// its own way and a run can be repeated.
unsigned counterNumber(const std::string& name) {
  size_t at = name.find_last_not_of("0123456789");
  at = at == std::string::npos ? 0 : at + 1;
  return at < name.size() ? unsigned(std::stoul(name.substr(at))) : 0;
}

// Types as the cashier's keyboard or scanner would into what has the focus, then Enter.
void typeAndEnter(QWidget& window, const QString& text) {
  QWidget* at = window.focusWidget() ? window.focusWidget() : &window;
  if (!text.isEmpty()) test::typeText(at, text);
  QTest::keyClick(at, Qt::Key_Return);
}

class Counter {
 public:
  Counter(test::ScriptedDialogs& dialogs, TForm1& form1, const Picks& picks, unsigned number)
      : dialogs_(dialogs), form1_(form1), picks_(picks), rng_(uint64_t(number) * 7919 + 1) {}

  void step() {
    if (out_.empty() || rng_() % 2 == 0) {
      issue();
    } else {
      giveBack();
    }
  }

  void finish() {
    for (const auto& [code, holder] : out_) say("out\t" + code + "\t" + holder);
    const shop::SharedState& s = shop::shared();
    say("dayfile\t" + s.DayFileName);
    say("takings\t" + std::to_string(s.DayCash.units()));
    say("memory\t" + std::to_string(statusKb("VmHWM")));
    say("done");
    for (const std::string& line : lines_) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }

  bool failed() const { return failed_; }

 private:
  void say(std::string line) { lines_.push_back(std::move(line)); }

  void timed(const char* kind, Clock::time_point started) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    say(std::string("step\t") + kind + "\t" + text);
  }

  // Every box of the step that is not one of `expected` is reported; so is a failure of
  // the driving itself.
  void reportBoxes(const char* during, std::initializer_list<QString> expected = {}) {
    for (const test::ShownBox& b : dialogs_.shown()) {
      bool known = b.kind == test::BoxKind::Confirm || b.kind == test::BoxKind::Input;
      for (const QString& e : expected) known = known || (b.kind == test::BoxKind::Information && b.text == e);
      if (!known) say(std::string("box\t") + during + ": " + tabs(b.utf8()));
    }
    dialogs_.clear();
  }
  void fail(const std::string& why) {
    say("box\t" + why);
    failed_ = true;
  }

  const std::string& pick(const std::vector<std::string>& from, int shared) {
    const size_t few = std::min(from.size(), size_t(shared));
    return rng_() % 4 == 0 ? from[rng_() % few] : from[rng_() % from.size()];
  }

  void issue() {
    const bool deposit = rng_() % 8 == 0;
    dialogs_.clear();
    const auto started = Clock::now();
    test::whenModal(
        [&](QWidget* w) {
          timed("open", started);  // with the wait for the helper's next look for the window (up to 5 ms)
          auto* form = qobject_cast<TForm3*>(w);
          if (!form) {
            fail("the issue window did not come up");
            w->close();
            return;
          }
          QApplication::setActiveWindow(form);
          workIssue(*form, deposit);
          if (form->isVisible()) form->Button1->click();  // "Отмена": the list goes back
          reportBoxes("closing the issue window");
        },
        60000);
    form1_.ButtonVydacha->click();
    timed("issue", started);
  }

  void workIssue(TForm3& form, bool deposit) {
    for (int tries = 0; !form.Edit2->isEnabled(); ++tries) {
      if (tries == 8) return;  // every member picked held four
      const std::string card = deposit ? std::string("200") : pick(picks_.members, kSharedMembers);
      const auto started = Clock::now();
      typeAndEnter(form, QString::fromStdString(card));
      timed("card", started);
      reportBoxes("the card", {kLimit});
    }
    std::string code;
    for (int tries = 0; form.issueList().empty(); ++tries) {
      if (tries == 8) return;
      do code = pick(picks_.cassettes, kSharedCassettes);
      while (out_.count(code));
      // "Добавить ещё кассеты?" No: one cassette an issue. An answer a refusal left unasked
      // stays for the next try.
      if (dialogs_.allAnswersUsed()) dialogs_.answerNo();
      const auto started = Clock::now();
      typeAndEnter(form, QString::fromStdString(code));
      timed("add", started);
      const bool refused = form.issueList().empty();
      bool told = false;
      for (const test::ShownBox& b : dialogs_.shown()) told = told || b.text == kTaken;
      reportBoxes("adding a cassette", {kTaken});
      if (refused) {
        if (told) say("refused\t" + code);
        else fail("a cassette was refused without «Такой кассеты нет или она на руках!»: " + code);
      }
    }
    if (!dialogs_.allAnswersUsed()) return fail("the cassette was listed without asking for more");
    // A registration refused whole (another counter changed the member meanwhile, the member
    // shown anew) leaves the window open with its list: the cashier presses again, and after
    // a third refusal gives up with "Отмена", which puts the list back. The database must
    // show none of a refused one.
    for (int attempt = 0; attempt < 3 && !form.issueList().empty(); ++attempt) {
      dialogs_.answerYes();  // "ПРОБИТЬ?"
      const auto started = Clock::now();
      typeAndEnter(form, QString());  // the list is closed: Enter registers
      timed("register", started);
      if (!dialogs_.allAnswersUsed()) return fail("«Зарегистрировать» asked nothing");
      if (form.issueRegistered()) {
        say("issued\t" + form.issueHolder() + "\t" + code);
        out_[code] = form.issueHolder();
        reportBoxes("«Зарегистрировать»");  // an error here: the issue stands half-written
        return;
      }
      bool told = false;
      for (const test::ShownBox& b : dialogs_.shown()) told = told || b.kind == test::BoxKind::Error;
      dialogs_.clear();
      if (!told || !form.isVisible()) return say("box\tthe issue of " + code + " was not registered, and nothing said why");
      say("unregistered\t" + code);
    }
  }

  void giveBack() {
    auto it = out_.begin();
    std::advance(it, long(rng_() % out_.size()));
    const std::string code = it->first;
    dialogs_.clear();
    dialogs_.answerInput(QString::fromStdString(code));
    const auto started = Clock::now();
    form1_.ButtonVozvrat->click();
    timed("return", started);
    // The cassette is back on the shelf once one of the return's closing boxes is up. One that
    // could not find the member (every member here is in the table) has not counted the
    // cassette off the member's KASSET: that is reported.
    bool backOnShelf = false;
    for (const test::ShownBox& b : dialogs_.shown()) {
      if (b.kind == test::BoxKind::Input) continue;  // the code asked for
      const QString& t = b.text;
      const bool closing = b.kind == test::BoxKind::Information &&
                           (t.startsWith(QStringLiteral("Кассета - ")) || t.startsWith(QStringLiteral("У клиента ")) ||
                            t.startsWith(QStringLiteral("Верните залог")) || t.startsWith(QStringLiteral("Кассета просрочена")));
      backOnShelf = backOnShelf || closing;
      if (!closing || t.contains(QStringLiteral("баланс не проверен")))
        say("box\ta return of " + code + " to " + it->second + ": " + tabs(b.utf8()));
    }
    dialogs_.clear();
    if (!backOnShelf) return fail("the return of " + code + " did not go through");
    say("returned\t" + code + "\t" + it->second);
    out_.erase(it);
  }

  test::ScriptedDialogs& dialogs_;
  TForm1& form1_;
  const Picks& picks_;
  std::mt19937_64 rng_;
  std::map<std::string, std::string> out_;  // what this counter issued and has not had back: code, holder
  std::vector<std::string> lines_;
  bool failed_ = false;
};

}  // namespace

int runCounterAtDesk(const fs::path& folder) {
  const Picks picks = readPicks(folder);
  std::optional<shop::CounterConf> conf = shop::readCounterConf(folder);
  if (!conf || picks.members.empty() || picks.cassettes.empty()) {
    std::printf("box\tno videoprokat.conf or no picks in %s\n", folder.c_str());
    return 1;
  }
  test::ScriptedDialogs dialogs;
  app::Program program(shop::Services{benchClock(), dialogs, folder, folder / "C"});
  if (!program.create()) {
    for (const std::string& text : dialogs.texts()) std::printf("box\t%s\n", tabs(text).c_str());
    return 1;
  }
  TForm1& form1 = *program.windows().Form1;
  form1.show();
  for (store::Table* t : {&form1.Table1(), &form1.Table2(), &form1.Table3()}) t->finishPreparation();
  dialogs.clear();
  std::printf("ready\n");
  std::fflush(stdout);

  const fs::path go = folder.parent_path() / kGoFile;
  const auto waitUntil = Clock::now() + std::chrono::minutes(10);
  while (!fs::exists(go)) {
    if (Clock::now() > waitUntil) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Counter counter(dialogs, form1, picks, counterNumber(conf->counter));
  const auto deadline = Clock::now() + std::chrono::seconds(picks.seconds);
  while (Clock::now() < deadline && !counter.failed()) counter.step();
  counter.finish();
  return counter.failed() ? 1 : 0;
}

}  // namespace bench
