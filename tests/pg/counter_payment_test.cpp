// Two counters taking payments from one member at the same moment: both count. The other
// counter's payment holds the member's row until just after this counter's post reached the
// server, which then refuses the post; the payment is added again to the figures as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QLineEdit>
#include <QPushButton>

#include "clients/ClProsm.h"
#include "clients/UnitClient.h"
#include "shop/shared_state.h"
#include "tests/clients/clients_fixture.h"
#include "tests/pg/pg_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"
#include "ui/text_box.h"

namespace {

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
