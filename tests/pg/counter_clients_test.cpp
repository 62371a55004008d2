// The members at two counters: the client list shows the other counter's changes by itself,
// and two payments from one member at the same moment both count (the other counter's
// payment holds the member's row until just after this counter's post reached the server,
// which then refuses the post; the payment is added again to the figures as they are).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/pg/fresh_database.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"
#include "ui/data_grid.h"
#include "ui/text_box.h"

namespace {

TEST(CounterOnDatabase, AnOpenListShowsTheOtherCountersChangesWithinASecond) {
  VP_REQUIRE_TEST_SERVER();
  pg_test::FreshDatabase db;
  test::ClientsFixture f;
  setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db.uri(), f.clock);
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = " + db.uri() + "\ncounter = Касса 1\n");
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
  setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db.uri(), f.clock);
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = " + db.uri() + "\ncounter = Касса 1\n");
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

}  // namespace
