// An issue at a counter on the database is one transaction: another counter adding a cassette
// it holds is refused at once, a counter killed (a real second program, SIGKILLed) or cut off
// before its registration commits leaves nothing of the issue in the database, and an issue
// that commits leaves the same figures as in a shop folder. A return is one transaction too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "tests/app/program_fixture.h"
#include "tests/pg/fresh_database.h"
#include "tests/pg/shop_in_database.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"
#include "tools/shop_records.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Typed where the focus is, as the cashier's scanner would, then Enter.
void enter(QWidget& w, const QString& text) {
  QWidget* at = w.focusWidget();
  ASSERT_NE(at, nullptr);
  test::typeText(at, text);
  QTest::keyClick(at, Qt::Key_Return);
}

// The program at counter `counter` on the database, with the cashier signed in.
void startCounter(test::ProgramFixture& f, const std::string& uri, const std::string& counter) {
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = " + uri + "\ncounter = " + counter + "\n");
  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(test::kCashier, test::kCashierPassword);
}

// The shop moved into the database: members K1 (10% off) and K2, cassettes A1 (10 roubles)
// and A2 (15).
void fillShop(test::ProgramFixture& f, pg_test::FreshDatabase& db) {
  setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db.uri(), f.clock);
  db.db().exec(
      "INSERT INTO client (nomer, familia, name, skidka, kasset, balans, summnakop, kassnakop) "
      "VALUES ('K1', 'Петров', 'Иван', 10, 0, 0, 0, 0), ('K2', 'Сидоров', 'Пётр', 0, 0, 0, 0, 0)");
  db.db().exec(
      "INSERT INTO cass (barcode, name, price, srok, brali, mesto) "
      "VALUES ('A1', 'Фильм', 10, 1, 0, 'склад'), ('A2', 'Кино', 15, 1, 0, 'склад')");
}

// Every field the issue writes, as the database holds them now.
std::string issueFigures(pg_test::FreshDatabase& db) {
  return db.value(
             "SELECT string_agg(barcode || ':' || mesto || ':' || coalesce(vydano::text, '-') || ':' || brali, ' ' "
             "ORDER BY barcode) FROM cass WHERE barcode IN ('A1', 'A2')") +
         " | " +
         db.value("SELECT string_agg(nomer || ':' || balans || ':' || kasset, ' ' ORDER BY nomer) FROM client "
                  "WHERE nomer IN ('K1', 'K2')");
}

const std::string kNothingIssued =
    "A1:склад:-:0 A2:склад:-:0 | K1:0.0000:0 K2:0.0000:0";

// Polls `check` for up to 30 s: what another process or the server does takes its moment.
bool eventually(const std::function<bool()>& check) {
  for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
    if (check()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return check();
}

// Whether a transaction other than the asker's holds the rows the query selects.
bool held(pg_test::FreshDatabase& db, const std::string& select) {
  try {
    db.db().exec(select + " FOR UPDATE NOWAIT");
    return false;
  } catch (const store::StoreError&) {
    return true;
  }
}

// Another counter: this test program run again as counter «Касса 3» (the test
// ChildCounter.IssuesAsItsParentTells below), which issues `cassettes` to `card` and then
// does what it is told on its standard input. Killed, if still running, when destroyed; and
// after a minute in any case, so that a step of the test that waits for it never hangs.
class OtherCounter {
 public:
  OtherCounter(const std::string& uri, const std::string& card, const std::string& cassettes) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("VP_CHILD_DATABASE=" + uri);
    env.push_back("VP_CHILD_CARD=" + card);
    env.push_back("VP_CHILD_CASSETTES=" + cassettes);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe", filter = "--gtest_filter=ChildCounter.IssuesAsItsParentTells";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const int spawned = posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (spawned != 0) throw std::runtime_error("the other counter did not start");
    watchdog_ = std::thread([this] {
      for (int i = 0; i < 600 && !done_; ++i) std::this_thread::sleep_for(100ms);
      if (!done_) ::kill(pid_, SIGKILL);
    });
  }
  ~OtherCounter() {
    kill();
    close(in_);
    close(out_);
  }

  // Waits for the line "child: WORD..." and answers the rest of it; fails after a minute.
  std::string expect(const std::string& word) {
    const std::string key = "child: " + word;
    for (auto until = std::chrono::steady_clock::now() + 60s;;) {
      size_t at = seen_.find(key);
      if (at != std::string::npos) {
        size_t end = seen_.find('\n', at);
        if (end != std::string::npos) {
          std::string rest = seen_.substr(at + key.size(), end - at - key.size());
          seen_.erase(0, end + 1);
          return rest;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
      char buffer[4096];
      ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      seen_.append(buffer, size_t(n));
    }
    ADD_FAILURE() << "the other counter never said «" << word << "»; it said:\n" << seen_;
    return {};
  }
  void tell(const std::string& order) {
    const std::string line = order + "\n";
    ASSERT_EQ(write(in_, line.data(), line.size()), ssize_t(line.size()));
  }
  // SIGKILL, as a counter pulled from the mains; answers whether it was still running.
  bool kill() {
    if (pid_ <= 0) return false;
    const bool running = ::kill(pid_, SIGKILL) == 0;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    done_ = true;
    if (watchdog_.joinable()) watchdog_.join();
    return running && WIFSIGNALED(status);
  }
  // Waits for it to end by itself; its exit code.
  int finish() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    done_ = true;
    if (watchdog_.joinable()) watchdog_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string seen_;
  std::atomic<bool> done_{false};
  std::thread watchdog_;
};

// The other counter itself, run only by OtherCounter.
TEST(ChildCounter, IssuesAsItsParentTells) {
  const char* uri = std::getenv("VP_CHILD_DATABASE");
  if (!uri) GTEST_SKIP() << "the other counter of the desk transaction tests, started by them";
  auto say = [](const std::string& line) {
    std::printf("child: %s\n", line.c_str());
    std::fflush(stdout);
  };
  auto hear = [] {
    std::string line;
    std::getline(std::cin, line);
    return line;
  };
  test::ProgramFixture f;
  startCounter(f, uri, "Касса 3");
  std::vector<std::string> cassettes;
  std::stringstream list(std::getenv("VP_CHILD_CASSETTES"));
  for (std::string code; std::getline(list, code, ',');) cassettes.push_back(code);
  for (size_t i = 0; i < cassettes.size(); ++i) i + 1 < cassettes.size() ? f.dialogs.answerYes() : f.dialogs.answerNo();
  test::whenModal([&](QWidget* w) {
    auto* form = qobject_cast<TForm3*>(w);
    ASSERT_NE(form, nullptr);
    enter(*form, QString::fromStdString(std::getenv("VP_CHILD_CARD")));
    for (const std::string& code : cassettes) enter(*form, QString::fromStdString(code));
    say(form->issueList() == cassettes ? "added" : "refused " + f.dialogs.lastText());
    if (hear() == "register") {
      f.dialogs.answerYes();
      form->Button3->click();
      say(form->isVisible() ? "unregistered " + f.dialogs.lastText() : "registered");
    } else {
      form->close();
    }
  }, 60000);
  f.form1().ButtonVydacha->click();
  say("done");
}

class DeskTransaction : public ::testing::Test {
 protected:
  void SetUp() override {
    VP_REQUIRE_TEST_SERVER();
    db_ = std::make_unique<pg_test::FreshDatabase>();
    fillShop(f, *db_);
    startCounter(f, db_->uri(), "Касса 2");
  }
  pg_test::FreshDatabase& db() { return *db_; }
  // The issue window with `act`; closed afterwards if `act` left it open.
  void issue(const std::function<void(TForm3&)>& act) {
    bool shown = false;
    test::whenModal([&](QWidget* w) {
      auto* form = qobject_cast<TForm3*>(w);
      ASSERT_NE(form, nullptr);
      shown = true;
      act(*form);
      if (form->isVisible()) form->close();
    }, 60000);
    f.form1().ButtonVydacha->click();
    EXPECT_TRUE(shown);
  }
  std::string dayRow(const std::string& counter) {
    store::pg::Result r = db().db().exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2",
                                         {counter, shop::shared().DayFileName});
    return r.rows() == 1 ? r.bytesAt(0, 0) : "<no row>";
  }

  std::unique_ptr<pg_test::FreshDatabase> db_;
  test::ProgramFixture f;
};

TEST_F(DeskTransaction, ACassetteAnotherCounterHoldsIsRefusedAtOnceAndEachIssueCommitsItsOwn) {
  OtherCounter other(db().uri(), "K2", "A1");
  other.expect("added");
  EXPECT_TRUE(held(db(), "SELECT 1 FROM cass WHERE barcode = 'A1'"));
  EXPECT_EQ(issueFigures(db()), kNothingIssued);  // nothing of it is seen before it commits

  issue([&](TForm3& w) {
    enter(w, "K1");
    f.dialogs.clear();
    // Held by the other counter's issue under way: refused, not waited for (a wait would last
    // until the watchdog killed the other counter, and A1 would then be given out here).
    enter(w, "A1");
    EXPECT_EQ(f.dialogs.lastText(), "Такой кассеты нет или она на руках!");
    EXPECT_TRUE(w.issueList().empty());
    f.dialogs.answerNo();
    enter(w, "A2");
    ASSERT_EQ(w.issueList(), std::vector<std::string>{"A2"});
    other.tell("register");
    EXPECT_EQ(other.expect(""), "registered");
    f.dialogs.answerYes();
    w.Button3->click();
    EXPECT_FALSE(w.isVisible()) << f.dialogs.lastText();
  });
  EXPECT_EQ(other.finish(), 0);
  EXPECT_EQ(issueFigures(db()), "A1:K2:2026-12-21:1 A2:K1:2026-12-21:1 | K1:0.0000:1 K2:0.0000:1");
  EXPECT_EQ(shop::shared().DayCash.text(), "13,5");
  EXPECT_NE(dayRow("Касса 3").find(test::cp1251("\t\tоплачено 10 руб.")), std::string::npos);
  EXPECT_EQ(dayRow("Касса 2"), f.dayFile());
}

TEST_F(DeskTransaction, ACounterKilledAfterItsAddsLeavesTheCassettesOnTheShelf) {
  OtherCounter other(db().uri(), "K2", "A1,A2");
  other.expect("added");
  EXPECT_TRUE(held(db(), "SELECT 1 FROM cass WHERE barcode = 'A2'"));
  ASSERT_TRUE(other.kill());
  EXPECT_TRUE(eventually([&] { return !held(db(), "SELECT 1 FROM cass"); }));
  EXPECT_EQ(issueFigures(db()), kNothingIssued);
  // And this counter gives them out.
  issue([&](TForm3& w) {
    enter(w, "K1");
    f.dialogs.answerYes();
    enter(w, "A1");
    f.dialogs.answerNo();
    enter(w, "A2");
    EXPECT_EQ(w.issueList(), (std::vector<std::string>{"A1", "A2"}));
  });
}

TEST_F(DeskTransaction, ACounterKilledAfterTheMembersPostBeforeItsCommitLeavesNothing) {
  OtherCounter other(db().uri(), "K2", "A1,A2");
  other.expect("added");
  const std::string rowBefore = dayRow("Касса 3");
  // Its day file's row is held here, so that its registration stops at that row, after the
  // member's post and the takings, before its COMMIT.
  store::pg::Connection holder(db().uri());
  holder.exec("BEGIN");
  holder.exec("SELECT 1 FROM day_file WHERE counter = 'Касса 3' FOR UPDATE");
  other.tell("register");
  EXPECT_TRUE(eventually([&] {
    return db().value("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                      "AND wait_event_type = 'Lock' AND query LIKE 'INSERT INTO day_file%'") == "1";
  }));
  EXPECT_TRUE(held(db(), "SELECT 1 FROM client WHERE nomer = 'K2'"));  // the member's post is in
  ASSERT_TRUE(other.kill());
  holder.exec("ROLLBACK");
  EXPECT_TRUE(eventually([&] {
    return !held(db(), "SELECT 1 FROM cass") && !held(db(), "SELECT 1 FROM client");
  }));
  EXPECT_EQ(issueFigures(db()), kNothingIssued);
  EXPECT_EQ(dayRow("Касса 3"), rowBefore);
}

TEST_F(DeskTransaction, AConnectionCutBeforeTheRegistrationWritesNothingAndTheNextIssueGoesThrough) {
  const std::string dayBefore = f.dayFile();
  issue([&](TForm3& w) {
    enter(w, "K1");
    f.dialogs.answerNo();
    enter(w, "A1");
    ASSERT_EQ(w.issueList(), std::vector<std::string>{"A1"});
    // The network drops: the server ends this counter's session, its transaction with it.
    EXPECT_EQ(db().value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                         "current_database() AND state = 'idle in transaction'"),
              "1");
    f.dialogs.clear();
    f.dialogs.answerYes();
    w.Button3->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(f.dialogs.lastText().find("кассеты из списка остались на полке"), std::string::npos)
        << f.dialogs.lastText();
    EXPECT_TRUE(w.issueList().empty());
    EXPECT_EQ(shop::shared().DayCash.text(), "0");
    EXPECT_EQ(f.dayFile(), dayBefore);
    EXPECT_EQ(issueFigures(db()), kNothingIssued);
    // The connection is made again, and the issue is listed and registered anew.
    f.dialogs.answerNo();
    enter(w, "A1");
    ASSERT_EQ(w.issueList(), std::vector<std::string>{"A1"});
    f.dialogs.answerYes();
    w.Button3->click();
    EXPECT_FALSE(w.isVisible()) << f.dialogs.lastText();
  });
  EXPECT_EQ(issueFigures(db()), "A1:K1:2026-12-21:1 A2:склад:-:0 | K1:0.0000:1 K2:0.0000:0");
  EXPECT_EQ(shop::shared().DayCash.text(), "9");
  EXPECT_EQ(dayRow("Касса 2"), f.dayFile());
}

// Another counter takes a payment from the member while the issue is listed: the member's
// post is refused and shown anew, the issue stays listed and held, and the next press charges
// the member as the database holds it.
TEST_F(DeskTransaction, AMemberChangedElsewhereIsChargedAnewAtTheNextPress) {
  issue([&](TForm3& w) {
    enter(w, "K1");
    f.dialogs.answerNo();
    enter(w, "A1");
    ASSERT_EQ(w.issueList(), std::vector<std::string>{"A1"});
    db().db().exec("UPDATE client SET balans = balans + 5 WHERE nomer = 'K1'");
    f.dialogs.clear();
    f.dialogs.answerYes();
    w.Button3->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
    EXPECT_EQ(w.issueList(), std::vector<std::string>{"A1"});
    EXPECT_TRUE(held(db(), "SELECT 1 FROM cass WHERE barcode = 'A1'"));
    EXPECT_EQ(shop::shared().DayCash.text(), "0");
    f.dialogs.clear();
    f.dialogs.answerYes();
    w.Button3->click();
    EXPECT_FALSE(w.isVisible()) << f.dialogs.lastText();
    // 10 less 10% is 9, of which the member's 5 pays part.
    EXPECT_NE(f.dialogs.shown().front().utf8().find("Итого с учетом скидки - 4"), std::string::npos)
        << f.dialogs.shown().front().utf8();
  });
  EXPECT_EQ(issueFigures(db()), "A1:K1:2026-12-21:1 A2:склад:-:0 | K1:0.0000:1 K2:0.0000:0");
  EXPECT_EQ(shop::shared().DayCash.text(), "4");
  EXPECT_EQ(dayRow("Касса 2"), f.dayFile());
}

// The session ends while the registration waits at its day file row, after the member's post
// and the takings: the commit never comes, DayCash and the journal stay as they were, and the
// window stays, its list gone back to the shelf.
TEST_F(DeskTransaction, ARegistrationCutOffBeforeItsCommitLeavesTheTillAndTheJournalAsBefore) {
  const std::string dayBefore = f.dayFile();
  const std::string journalBefore = f.form1().Memo1().text();
  store::pg::Connection holder(db().uri());
  holder.exec("BEGIN");
  holder.exec("SELECT 1 FROM day_file WHERE counter = 'Касса 2' FOR UPDATE");
  std::atomic<bool> cut{false};
  std::thread cutter;
  issue([&](TForm3& w) {
    enter(w, "K1");
    f.dialogs.answerYes();
    enter(w, "A1");
    f.dialogs.answerNo();
    enter(w, "A2");
    ASSERT_EQ(w.issueList(), (std::vector<std::string>{"A1", "A2"}));
    cutter = std::thread([&] {
      cut = eventually([&] {
        store::pg::Connection c(db().uri());
        return c.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                      "current_database() AND wait_event_type = 'Lock' AND query LIKE 'INSERT INTO day_file%'")
                   .text(0, 0) == "1";
      });
      holder.exec("ROLLBACK");
    });
    f.dialogs.clear();
    f.dialogs.answerYes();
    w.Button3->click();
    cutter.join();
    EXPECT_TRUE(cut);
    EXPECT_TRUE(w.isVisible());
    EXPECT_NE(f.dialogs.lastText().find("кассеты из списка остались на полке"), std::string::npos)
        << f.dialogs.lastText();
    EXPECT_TRUE(w.issueList().empty());
    EXPECT_FALSE(w.issueRegistered());
    EXPECT_EQ(w.Label3->text(), "0");
    EXPECT_EQ(shop::shared().DayCash.text(), "0");
    EXPECT_EQ(f.form1().Memo1().text(), journalBefore);
    EXPECT_EQ(f.dayFile(), dayBefore);
  });
  if (cutter.joinable()) cutter.join();
  EXPECT_TRUE(eventually([&] { return !held(db(), "SELECT 1 FROM cass") && !held(db(), "SELECT 1 FROM client"); }));
  EXPECT_EQ(issueFigures(db()), kNothingIssued);
  EXPECT_EQ(dayRow("Касса 2"), dayBefore);
  EXPECT_EQ(shop::shared().DayCash.text(), "0");
}

// A return at this counter while another counter is issuing to the same member: the server
// counts the cassette back on the member's count as the other counter leaves it, so both
// changes stand (the member's post over the figures read would be refused, KASSET one too high).
TEST_F(DeskTransaction, AReturnWhileAnotherCounterChangesTheMemberCountsBoth) {
  db().db().exec("UPDATE cass SET mesto = 'K1', vydano = '2026-12-20' WHERE barcode = 'A1'");
  db().db().exec("UPDATE client SET kasset = 1 WHERE nomer = 'K1'");
  store::pg::Connection other(db().uri());
  other.exec("BEGIN");
  other.exec("UPDATE client SET kasset = kasset + 1, balans = balans - 10 WHERE nomer = 'K1'");
  std::thread commitSoon([&] {
    std::this_thread::sleep_for(500ms);
    other.exec("COMMIT");
  });
  f.dialogs.answerInput("A1");
  f.form1().ButtonVozvrat->click();
  commitSoon.join();
  for (const test::ShownBox& b : f.dialogs.shown()) EXPECT_NE(b.kind, test::BoxKind::Error) << b.utf8();
  EXPECT_EQ(issueFigures(db()), "A1:склад:-:0 A2:склад:-:0 | K1:-10.0000:1 K2:0.0000:0");
  EXPECT_NE(f.dayFile().find(test::cp1251("\r\nвозврат\t")), std::string::npos);
  EXPECT_EQ(dayRow("Касса 2"), f.dayFile());
}

// A deposit's late return cut off before its commit: the cassette stays out, the fine is not
// in the till, the journal or the database; the return made again takes it once.
TEST_F(DeskTransaction, ADepositsReturnCutOffBeforeItsCommitLeavesNothing) {
  db().db().exec("UPDATE cass SET mesto = 'залог', vydano = '2026-12-11' WHERE barcode = 'A2'");
  const std::string dayBefore = f.dayFile();
  const std::string journalBefore = f.form1().Memo1().text();
  store::pg::Connection holder(db().uri());
  holder.exec("BEGIN");
  holder.exec("SELECT 1 FROM day_file WHERE counter = 'Касса 2' FOR UPDATE");
  std::atomic<bool> cut{false};
  std::thread cutter([&] {
    cut = eventually([&] {
      store::pg::Connection c(db().uri());
      return c.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                    "current_database() AND wait_event_type = 'Lock' AND query LIKE 'INSERT INTO day_file%'")
                 .text(0, 0) == "1";
    });
    holder.exec("ROLLBACK");
  });
  f.dialogs.answerInput("A2");
  f.form1().ButtonVozvrat->click();
  cutter.join();
  EXPECT_TRUE(cut);
  ASSERT_FALSE(f.dialogs.shown().empty());
  EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
  EXPECT_NE(f.dialogs.lastText().find("Возврат не записан"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(shop::shared().DayCash.text(), "0");
  EXPECT_EQ(f.form1().Memo1().text(), journalBefore);
  EXPECT_EQ(f.dayFile(), dayBefore);
  EXPECT_TRUE(eventually([&] { return !held(db(), "SELECT 1 FROM cass"); }));
  EXPECT_EQ(db().value("SELECT mesto || ' ' || vydano FROM cass WHERE barcode = 'A2'"), "залог 2026-12-11");
  EXPECT_EQ(dayRow("Касса 2"), dayBefore);

  f.dialogs.clear();
  f.dialogs.answerInput("A2");
  f.form1().ButtonVozvrat->click();
  EXPECT_NE(f.dialogs.lastText().find("пробить в кассе - 135"), std::string::npos) << f.dialogs.lastText();
  EXPECT_EQ(shop::shared().DayCash.text(), "135");
  EXPECT_EQ(db().value("SELECT mesto FROM cass WHERE barcode = 'A2'"), "склад");
  EXPECT_NE(f.dayFile().find(test::cp1251("\r\nдолг за просрочку\t")), std::string::npos);
  EXPECT_EQ(dayRow("Касса 2"), f.dayFile());
}

// The same issue in a shop folder and on the database: the same records, takings and day file.
TEST(DeskOnBothEngines, ARegistrationLeavesTheSameFiguresAsInAFolder) {
  VP_REQUIRE_TEST_SERVER();
  struct Outcome {
    std::string cassettes, member, takings, dayFile;
  };
  auto run = [](bool onDatabase) {
    std::unique_ptr<pg_test::FreshDatabase> db;
    test::ProgramFixture f;
    if (onDatabase) {
      db = std::make_unique<pg_test::FreshDatabase>();
      pg_test::moveShopInto(f, *db, "Касса 2");
    }
    EXPECT_TRUE(f.create());
    f.form1().show();
    f.signIn(test::kCashier, test::kCashierPassword);
    store::Table& t1 = f.form1().Table1();
    store::Table& t2 = f.form1().Table2();
    t2.open();
    t2.setFiltered(false);
    setup::appendRecord(t2, setup::ClientRecord{.nomer = "K1", .familia = "Петров", .skidka = "10", .kasset = "1", .balans = "-5"});
    t1.open();
    t1.setFiltered(false);
    setup::appendRecord(t1, setup::CassetteRecord{.barcode = "A1", .name = "Фильм", .price = "10", .brali = "3"});
    setup::appendRecord(t1, setup::CassetteRecord{.barcode = "A2", .name = "Кино", .price = "15"});
    f.dialogs.answerYes();
    f.dialogs.answerNo();
    f.dialogs.answerYes();
    test::whenModal([&](QWidget* w) {
      auto* form = qobject_cast<TForm3*>(w);
      ASSERT_NE(form, nullptr);
      enter(*form, "K1");
      enter(*form, "A1");
      enter(*form, "A2");
      form->Button3->click();
      EXPECT_FALSE(form->isVisible()) << f.dialogs.lastText();
    });
    f.form1().ButtonVydacha->click();
    Outcome o;
    t1.open();
    t1.setFiltered(false);
    for (const char* code : {"A1", "A2"}) {
      EXPECT_TRUE(t1.locate("BARCODE", code));
      o.cassettes += t1.text("MESTO") + ":" + t1.text("VYDANO") + ":" + t1.text("BRALI") + " ";
    }
    t2.open();
    t2.setFiltered(false);
    EXPECT_TRUE(t2.locate("NOMER", "K1"));
    o.member = t2.text("BALANS") + ":" + t2.text("KASSET");
    o.takings = shop::shared().DayCash.text();
    o.dayFile = f.dayFile();
    if (onDatabase) {
      store::pg::Result row = db->db().exec("SELECT content FROM day_file WHERE counter = 'Касса 2'");
      EXPECT_EQ(row.rows() == 1 ? row.bytesAt(0, 0) : "", o.dayFile);
      EXPECT_EQ(db->value("SELECT balans || ':' || kasset FROM client WHERE nomer = 'K1'"), "0.0000:3");
    }
    return o;
  };
  const Outcome folder = run(false), database = run(true);
  EXPECT_EQ(folder.cassettes, "K1:21.12.26:4 K1:21.12.26:1 ");
  EXPECT_EQ(folder.member, "0:3");
  EXPECT_EQ(folder.takings, "27,5");
  EXPECT_EQ(database.cassettes, folder.cassettes);
  EXPECT_EQ(database.member, folder.member);
  EXPECT_EQ(database.takings, folder.takings);
  EXPECT_EQ(database.dayFile, folder.dayFile);
}

}  // namespace
