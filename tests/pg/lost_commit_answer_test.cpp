// A desk step whose COMMIT the server made but whose answer was lost with the connection (a
// go-between drops it at that very answer): the counter finds its day row holding what it
// sent, and counts the step as done, once: the till, the journal, both day-file copies, the
// database's day row and the member agree. With the server away longer the step is in doubt
// until the counter can read its day row again.
#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "rental/Unit3.h"
#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/pg/commit_answer_cutter.h"
#include "tests/pg/fresh_database.h"
#include "tests/support/modal.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"
#include "ui/text_box.h"

namespace {

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string dayRow(pg_test::FreshDatabase& db, const std::string& counter) {
  store::pg::Result r = db.db().exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2",
                                     {counter, shop::shared().DayFileName});
  return r.rows() == 1 ? r.bytesAt(0, 0) : "<no row>";
}

// The shop moved into the database, with this counter reaching it through the go-between.
class LostCommitAnswer : public ::testing::Test {
 protected:
  void SetUp() override {
    VP_REQUIRE_TEST_SERVER();
    db_ = std::make_unique<pg_test::FreshDatabase>();
    cutter_ = std::make_unique<pg_test::CommitAnswerCutter>(pg_test::serverUri());
    setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db_->uri(), f.clock);
    testing_support::writeBytes(f.exeDir() / "videoprokat.conf",
                                "database = " + cutter_->through(db_->uri()) + "\ncounter = Касса 1\n");
  }
  pg_test::FreshDatabase& db() { return *db_; }
  // Both copies of the day file on disk and the database's row hold the same day.
  void expectOneDay() {
    EXPECT_EQ(f.hiddenDayFile(), f.dayFile());
    EXPECT_EQ(dayRow(db(), "Касса 1"), f.dayFile());
  }

  // Member K1 (10% off) and cassette A1 (10 a day) in the database; the issue window with A1
  // listed for K1 is handed to `atRegistration`, and closed after it if still open.
  void issueA1ToK1(const std::function<void(TForm3&)>& atRegistration) {
    f.start(false);
    db().db().exec("INSERT INTO client (nomer, familia, name, skidka, kasset, balans, summnakop, kassnakop) "
                   "VALUES ('K1', 'Петров', 'Иван', 10, 0, 0, 0, 0)");
    db().db().exec("INSERT INTO cass (barcode, name, price, srok, brali, mesto) VALUES ('A1', 'Фильм', 10, 1, 0, 'склад')");
    bool shown = false;
    test::whenModal([&](QWidget* w) {
      auto* form = qobject_cast<TForm3*>(w);
      ASSERT_NE(form, nullptr);
      shown = true;
      auto enter = [&](const QString& text) {
        QWidget* at = form->focusWidget();
        ASSERT_NE(at, nullptr);
        test::typeText(at, text);
        QTest::keyClick(at, Qt::Key_Return);
      };
      enter("K1");
      f.dialogs.answerNo();
      enter("A1");
      ASSERT_EQ(form->issueList(), std::vector<std::string>{"A1"});
      atRegistration(*form);
      if (form->isVisible()) form->close();
    }, 60000);
    f.form1().ButtonVydacha->click();
    EXPECT_TRUE(shown);
  }

  // Ended in this order's reverse: the program before the go-between it connects through.
  std::unique_ptr<pg_test::FreshDatabase> db_;
  std::unique_ptr<pg_test::CommitAnswerCutter> cutter_;
  test::ClientsFixture f;
};

TEST_F(LostCommitAnswer, APaymentCountsOnce) {
  f.start(false);
  f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20", .summnakop = "100"}});
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      cutter_->arm();
      f.dialogs.clear();
      f.dialogs.answerInput("30");
      e.Button4->click();
      EXPECT_EQ(cutter_->cut(), 1);
      for (const auto& shown : f.dialogs.shown()) EXPECT_NE(shown.kind, test::BoxKind::Error) << shown.text.toStdString();
      EXPECT_EQ(e.EditBal->text(), "10");
    });
  });
  EXPECT_EQ(db().value("SELECT balans || ' ' || summnakop FROM client WHERE nomer = '0123'"), "10.0000 130.0000");
  EXPECT_EQ(shop::shared().DayCash.text(), "30");
  EXPECT_EQ(occurrences(f.form1().Memo1().text(), "Проплата"), 1u);
  expectOneDay();
}

TEST_F(LostCommitAnswer, AnIssuesRegistrationCountsOnce) {
  issueA1ToK1([&](TForm3& form) {
    cutter_->arm();
    f.dialogs.clear();
    f.dialogs.answerYes();
    form.Button3->click();
    EXPECT_EQ(cutter_->cut(), 1);
    EXPECT_FALSE(form.isVisible()) << f.dialogs.lastText();
  });
  EXPECT_EQ(db().value("SELECT mesto || ':' || vydano || ':' || brali FROM cass WHERE barcode = 'A1'"), "K1:2026-12-21:1");
  EXPECT_EQ(db().value("SELECT balans || ':' || kasset FROM client WHERE nomer = 'K1'"), "0.0000:1");
  EXPECT_EQ(shop::shared().DayCash.text(), "9");
  EXPECT_EQ(occurrences(f.form1().Memo1().text(), "оплачено"), 1u);
  expectOneDay();
}

// The issue's registration in doubt: the window says only that the server has not told, not
// that the issue is lost, and once the server answers the counter takes the issue in once.
TEST_F(LostCommitAnswer, AnIssueInDoubtIsTakenInOnceTheServerAnswers) {
  issueA1ToK1([&](TForm3& form) {
    cutter_->arm();
    cutter_->refuse(true);
    f.dialogs.clear();
    f.dialogs.answerYes();
    form.Button3->click();
    EXPECT_EQ(cutter_->cut(), 1);
    const std::string told = f.dialogs.lastText();
    EXPECT_NE(told.find("Сервер не ответил, записана ли эта операция"), std::string::npos) << told;
    EXPECT_EQ(told.find("Выдача не записана"), std::string::npos) << told;
  });
  EXPECT_EQ(shop::shared().DayCash.text(), "0");
  f.dialogs.clear();
  cutter_->refuse(false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.dialogs.shown().empty(); }, 10000));
  EXPECT_EQ(f.dialogs.lastText(), "Операция, о которой сервер не ответил, записана: касса и дневной файл её учли.");
  EXPECT_EQ(db().value("SELECT mesto || ':' || brali FROM cass WHERE barcode = 'A1'"), "K1:1");
  EXPECT_EQ(db().value("SELECT balans || ':' || kasset FROM client WHERE nomer = 'K1'"), "0.0000:1");
  EXPECT_EQ(shop::shared().DayCash.text(), "9");
  EXPECT_EQ(occurrences(f.form1().Memo1().text(), "оплачено"), 1u);
  expectOneDay();
}

// The server stays out of reach past the reconnect's back-off: the payment is in doubt, the
// till and the journal do not have it, and the counter takes no other desk step. Once the
// server answers, the counter settles it by its day row: taken once when the COMMIT went in,
// not taken when it never reached the server.
class ServerAwayAfterTheCommit : public LostCommitAnswer, public ::testing::WithParamInterface<bool> {};

TEST_P(ServerAwayAfterTheCommit, APaymentInDoubtIsSettledWhenTheServerAnswers) {
  const bool committed = GetParam();
  f.start(false);
  f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20", .summnakop = "100"}});
  const std::string dayBefore = f.dayFile();
  const std::string figures = "SELECT balans || ' ' || summnakop FROM client WHERE nomer = '0123'";
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      committed ? cutter_->arm() : cutter_->armBeforeCommit();
      cutter_->refuse(true);
      f.dialogs.clear();
      f.dialogs.answerInput("30");
      e.Button4->click();
      ASSERT_EQ(cutter_->cut(), 1);
      EXPECT_NE(f.dialogs.lastText().find("Сервер не ответил, записана ли эта операция"), std::string::npos)
          << f.dialogs.lastText();
      EXPECT_EQ(shop::shared().DayCash.text(), "0");
      EXPECT_EQ(occurrences(f.form1().Memo1().text(), "Проплата"), 0u);
      EXPECT_EQ(f.dayFile(), dayBefore);
      EXPECT_EQ(f.hiddenDayFile(), dayBefore);
      EXPECT_EQ(db().value(figures), committed ? "10.0000 130.0000" : "-20.0000 100.0000");

      // Another payment meanwhile is refused, nothing of it written (told that the server is
      // away, or, should the member's row be read first, that the last one is not known yet).
      f.dialogs.clear();
      f.dialogs.answerInput("5");
      e.Button4->click();
      ASSERT_FALSE(f.dialogs.shown().empty());
      EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
      EXPECT_EQ(shop::shared().DayCash.text(), "0");
      EXPECT_EQ(db().value(figures), committed ? "10.0000 130.0000" : "-20.0000 100.0000");

      // The server answers again: the program's poll settles the payment by itself.
      f.dialogs.clear();
      cutter_->refuse(false);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !f.dialogs.shown().empty(); }, 10000));
      EXPECT_EQ(f.dialogs.lastText(), committed
                                          ? "Операция, о которой сервер не ответил, записана: касса и дневной файл её учли."
                                          : "Операция, о которой сервер не ответил, не записана: повторите её.");
      EXPECT_EQ(shop::shared().DayCash.text(), committed ? "30" : "0");
      EXPECT_EQ(occurrences(f.form1().Memo1().text(), "Проплата"), committed ? 1u : 0u);
      expectOneDay();
      EXPECT_EQ(db().value(figures), committed ? "10.0000 130.0000" : "-20.0000 100.0000");

      // The next payment counts once on top.
      f.dialogs.clear();
      f.dialogs.answerInput("30");
      e.Button4->click();
      for (const auto& shown : f.dialogs.shown()) EXPECT_NE(shown.kind, test::BoxKind::Error) << shown.utf8();
    });
  });
  EXPECT_EQ(db().value(figures), committed ? "40.0000 160.0000" : "10.0000 130.0000");
  EXPECT_EQ(shop::shared().DayCash.text(), committed ? "60" : "30");
  EXPECT_EQ(occurrences(f.form1().Memo1().text(), "Проплата"), committed ? 2u : 1u);
  expectOneDay();
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ServerAwayAfterTheCommit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Committed" : "NeverCommitted"; });

}  // namespace
