// The members at two counters: the client list shows the other counter's changes by itself,
// and two payments from one member at the same moment both count (the other counter's
// payment holds the member's row until just after this counter's post reached the server,
// which then refuses the post; the payment is added again to the figures as they are).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Procat.h"
#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/pg/fresh_database.h"
#include "tests/pg/shop_in_database.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"
#include "ui/data_grid.h"
#include "ui/text_box.h"

namespace {

TEST(CounterOnDatabase, AnOpenListShowsTheOtherCountersChangesWithinASecond) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ClientsFixture f;
  pg_test::moveShopInto(f, db, "Касса 1");
  f.start(false);
  f.addClients({{.nomer = "0123", .familia = "Абрамов"}});
  f.withList([&](TFormClient& l) {
    QAbstractItemModel* rows = l.DBGrid1->model();
    EXPECT_EQ(rows->rowCount(), 1);
    db.db().exec("INSERT INTO client (nomer, familia, balans) VALUES ('0456', 'Борисов', 0)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 2; }, 1000)) << rows->rowCount();
    db.db().exec("UPDATE client SET familia = 'Абрамова' WHERE nomer = '0123'");
    EXPECT_TRUE(QTest::qWaitFor([&] {
      for (int r = 0; r < rows->rowCount(); ++r)
        for (int c = 0; c < rows->columnCount(); ++c)
          if (rows->index(r, c).data().toString() == QStringLiteral("Абрамова")) return true;
      return false;
    }, 1000));
  });
}

TEST(CounterOnDatabase, TwoPaymentsFromOneMemberAtOnceBothCount) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ClientsFixture f;
  pg_test::moveShopInto(f, db, "Касса 1");
  f.start(false);
  f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20", .summnakop = "100"}});

  store::pg::Connection other(db.uri());
  other.exec("BEGIN");
  other.exec("UPDATE client SET balans = balans + 50, summnakop = summnakop + 50 WHERE nomer = '0123'");
  std::thread commitSoon([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other.exec("COMMIT");
  });
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      f.dialogs.answerInput("30");
      e.Button4->click();
      EXPECT_EQ(e.EditBal->text(), "60");
    });
  });
  commitSoon.join();
  EXPECT_EQ(db.value("SELECT balans FROM client WHERE nomer = '0123'"), "60.0000");
  EXPECT_EQ(db.value("SELECT summnakop FROM client WHERE nomer = '0123'"), "180.0000");
  EXPECT_EQ(shop::shared().DayCash.text(), "30");  // this counter's till: its own payment
}

// The counter's session ends (the server process serving it killed) in the middle of a
// payment, after the server added it to the member and before the commit: nothing of it is
// written, the till and the journal are as before, and the next payment goes through.
TEST(CounterOnDatabase, APaymentCutOffBeforeItsCommitLeavesNothing) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ClientsFixture f;
  pg_test::moveShopInto(f, db, "Касса 1");
  f.start(false);
  f.addClients({{.nomer = "0123", .familia = "Абрамов", .balans = "-20", .summnakop = "100"}});
  const std::string dayBefore = f.dayFile();
  const std::string rowBefore = db.value("SELECT encode(content, 'hex') FROM day_file WHERE counter = 'Касса 1'");

  // The counter's day file row is held here: its payment stops there, the member's figures
  // already added, until its session is ended.
  store::pg::Connection holder(db.uri());
  holder.exec("BEGIN");
  holder.exec("SELECT 1 FROM day_file WHERE counter = 'Касса 1' FOR UPDATE");
  std::atomic<bool> cut{false};
  std::thread cutter([&] {
    store::pg::Connection c(db.uri());
    for (int i = 0; i < 600 && !cut; ++i) {
      store::pg::Result r = c.exec(
          "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database() "
          "AND wait_event_type = 'Lock' AND query LIKE 'INSERT INTO day_file%'");
      cut = r.text(0, 0) == "1";
      if (!cut) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    holder.exec("ROLLBACK");
  });
  f.withList([&](TFormClient& l) {
    ASSERT_TRUE(f.clients().locate("NOMER", "0123"));
    f.withEditor(l, false, [&](TFormClProsm& e) {
      f.dialogs.answerInput("30");
      e.Button4->click();
      EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
      EXPECT_EQ(e.EditBal->text(), "-20");
      EXPECT_EQ(shop::shared().DayCash.text(), "0");
      EXPECT_EQ(f.form1().Memo1().text().find("Проплата"), std::string::npos);
      EXPECT_EQ(f.dayFile(), dayBefore);
      cutter.join();
      EXPECT_TRUE(cut);
      EXPECT_EQ(db.value("SELECT balans || ' ' || summnakop FROM client WHERE nomer = '0123'"), "-20.0000 100.0000");
      EXPECT_EQ(db.value("SELECT encode(content, 'hex') FROM day_file WHERE counter = 'Касса 1'"), rowBefore);
      // The counter connects again by itself: the payment taken anew counts once.
      f.dialogs.answerInput("30");
      e.Button4->click();
      EXPECT_EQ(e.EditBal->text(), "10");
    });
  });
  if (cutter.joinable()) cutter.join();
  EXPECT_EQ(db.value("SELECT balans || ' ' || summnakop FROM client WHERE nomer = '0123'"), "10.0000 130.0000");
  EXPECT_EQ(shop::shared().DayCash.text(), "30");
  store::pg::Result row = db.db().exec("SELECT content FROM day_file WHERE counter = 'Касса 1'");
  EXPECT_EQ(row.bytesAt(0, 0), f.dayFile());
}

}  // namespace
