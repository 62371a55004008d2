// Power cuts while the setup tool makes a shop, sets a password on an employee table of the
// old layout (widening PAROL) and adds an employee: each state the disk may hold (see
// platform/crash_states.h) is a whole shop, or none and a new init makes it, and an employee
// table that opens with every employee in it.
#include <gtest/gtest.h>

#include "platform/crash_states.h"
#include "platform/files.h"
#include "platform/places.h"
#include "store/password_hash.h"
#include "store/record_store.h"
#include "store/shop_tables.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/support/temp_dir.h"
#include "tools/employees.h"
#include "tools/shop_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::crash::CrashState;
using platform::crash::Recorder;

const platform::DateTime kNow{2026, 12, 21, 10, 30, 0, 0};

TEST(PowerCut, InitLeavesAWholeShopOrNoneAndANewInitMakesIt) {
  testing_support::TempDir dir;
  platform::SettableClock clock(kNow);
  // The whole temporary folder is recorded, so the shop, the folder standing for drive C and
  // anything init builds beside them are replayed together.
  Recorder recorder(dir.path());
  setup::initShop(dir / "shop", dir / "C", false, clock);
  recorder.stop();

  testing_support::TempDir scratch;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const fs::path shop = root / "shop";
    std::error_code ec;
    // Base stands for the whole shop: where it exists, the tables, the administrator and
    // posldate.vip must all be there. With the error code overload a failed look-up counts as no
    // shop and does not throw.
    if (fs::exists(shop / "Base", ec)) {
      store::RecordStore s(shop / "Base", clock);
      ASSERT_NO_THROW(s.openAll()) << state.describe();
      EXPECT_EQ(setup::employeeNames(shop / "Base", clock), std::vector<std::string>{store::kAdministrator})
          << state.describe();
      EXPECT_TRUE(fs::exists(shop / "posldate.vip")) << state.describe();
      // The indexes must fit whatever the flag in the table says. The store has already opened the
      // tables, so this judges them as that opening left them.
      for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()})
        EXPECT_EQ(testing_support::indexProblems(shop / "Base", *def), std::vector<std::string>{})
            << def->fileName << ": " << state.describe();
    } else {
      // Having no shop is acceptable only while init has not returned. Init then runs on the same
      // state, with that state's own C folder, so nothing the cut left behind may stop it.
      EXPECT_FALSE(state.afterReturn()) << "нет магазина: " << state.describe();
      // No half shop: init runs again and makes it whole.
      EXPECT_NO_THROW(setup::initShop(shop, root / "C", false, clock)) << state.describe();
    }
  });
  std::printf("[ crash states ] init: %zu states of %zu changes\n", states, recorder.recorded());
  // The checks sit in the callback, so a replay with too few states would prove little; there must
  // be more of them than flushes.
  EXPECT_GT(states, recorder.syncs());
}

TEST(PowerCut, APasswordSetOnTheOldLayoutWidensParolWholeOrNotAtAll) {
  testing_support::TempDir dir;
  platform::SettableClock clock(kNow);
  const fs::path base = dir / "Base";
  fs::create_directories(base);
  // A PAROL ten characters wide makes this the old layout. The table is written by another
  // library, so the test does not depend on our own code to produce it.
  peers::writeWithPythonDbf(base / "RABOTNIKI.DBF", "FAM C(20); PAROL C(10); DOLZHN C(16)",
                            {{"0", store::kAdministrator, peers::scrambledPassword("Adm1n"), "директор"},
                             {"0", "Смирнова Ольга", peers::scrambledPassword("ольга"), "кассир"}});
  // Read before the recorder starts, so this opening of the table is not part of the recording.
  const std::vector<std::string> names = setup::employeeNames(base, clock);
  Recorder recorder(dir.path());
  setup::setEmployeePassword(base, "Смирнова Ольга", "Nov0eSlovo", clock);
  recorder.stop();

  testing_support::TempDir scratch;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    std::vector<std::string> seen;
    ASSERT_NO_THROW(seen = setup::employeeNames(root / "Base", clock)) << state.describe();
    EXPECT_EQ(seen, names) << state.describe();
    // Here dbfread reads each state, not a sample. Widening a field changes the record length kept
    // in the header, and a header that did not match its records would shift the fields of each
    // row after the first.
    EXPECT_TRUE(peers::readWithPeer(peers::Reader::Dbfread, root / "Base" / "RABOTNIKI.DBF")) << state.describe();
    // Before the return either the old or the new password may be in the table, so only the names
    // are checked; afterwards the new one must verify against what PAROL holds.
    if (state.afterReturn()) {
      store::Table t(store::employeeTableDef(), root / "Base", clock);
      t.open();
      ASSERT_TRUE(t.locate("FAM", "Смирнова Ольга")) << state.describe();
      EXPECT_TRUE(store::verifyPassword("Nov0eSlovo", t.text("PAROL"))) << state.describe();
    }
  });
  std::printf("[ crash states ] employee passwd with PAROL widened: %zu states of %zu changes\n", states,
              recorder.recorded());
  EXPECT_GT(states, recorder.syncs());
}

TEST(PowerCut, AnEmployeeAddedIsThereWholeOrNotAtAll) {
  testing_support::TempDir dir;
  platform::SettableClock clock(kNow);
  setup::initShop(dir / "shop", dir / "C", false, clock);
  const fs::path base = dir / "shop" / "Base";
  // The shop is made before recording starts, so the cuts touch only the adding and an
  // administrator is there in each state.
  Recorder recorder(dir.path());
  setup::addEmployee(base, "Смирнова Ольга", "Nov0eSlovo", clock);
  recorder.stop();

  testing_support::TempDir scratch;
  // The lists are compared in order, the new employee after the administrator. A record with a
  // blank or broken name gives a list equal to neither and fails.
  const std::vector<std::string> before{store::kAdministrator}, after{store::kAdministrator, "Смирнова Ольга"};
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const fs::path stateBase = root / "shop" / "Base";
    std::vector<std::string> seen;
    ASSERT_NO_THROW(seen = setup::employeeNames(stateBase, clock)) << state.describe();
    EXPECT_TRUE(seen == before || seen == after) << state.describe();
    if (state.afterReturn()) {
      EXPECT_EQ(seen, after) << state.describe();
    }
    // Problems are collected in each state but count only when byte 28 is set: a table that claims
    // no index may have an outdated one beside it, or none.
    const std::vector<std::string> problems = testing_support::indexProblems(stateBase, store::employeeTableDef());
    std::optional<std::string> table = platform::readFile(stateBase / store::employeeTableDef().fileName);
    ASSERT_TRUE(table) << state.describe();
    if ((*table)[28] != 0) {
      EXPECT_EQ(problems, std::vector<std::string>{}) << state.describe();
    }
  });
  std::printf("[ crash states ] employee add: %zu states of %zu changes\n", states, recorder.recorded());
  EXPECT_GT(states, recorder.syncs());
}

}  // namespace
