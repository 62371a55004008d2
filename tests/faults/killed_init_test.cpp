// init killed after each step of making a shop and of moving it into place: the folder holds
// no shop or a whole one, and the next init makes the shop (or refuses the whole one) with
// no staging folder left anywhere.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/places.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/support/temp_dir.h"
#include "tools/demo_shop.h"
#include "tools/setup_error.h"
#include "tools/shop_folder.h"

namespace {

namespace fs = std::filesystem;

const platform::SettableClock& clock() {
  static const platform::SettableClock c{{2026, 3, 15, 10, 30, 0, 0}};
  return c;
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

bool isStaging(const std::string& name) { return name.find(".videoprokat-init-") != std::string::npos; }

std::set<std::string> withoutStaging(std::set<std::string> names) {
  std::erase_if(names, isStaging);
  return names;
}

// Everything a shop needs to be worked in, and what init promised to put there.
void expectWholeShop(const fs::path& shop, bool demo) {
  EXPECT_EQ(testing_support::readBytes(shop / "posldate.vip"), "15.03.26");
  store::Table cass(store::cassetteTableDef(), shop / "Base", clock());
  store::Table clients(store::clientTableDef(), shop / "Base", clock());
  store::Table staff(store::employeeTableDef(), shop / "Base", clock());
  ASSERT_NO_THROW(cass.open());
  ASSERT_NO_THROW(clients.open());
  ASSERT_NO_THROW(staff.open());
  EXPECT_EQ(cass.recordCount(), demo ? setup::kDemoCassettes : 0);
  EXPECT_EQ(clients.recordCount(), demo ? setup::kDemoMembers : 0);
  std::vector<std::string> names;
  for (staff.first(); !staff.eof(); staff.next()) names.push_back(staff.text("FAM"));
  std::vector<std::string> expected = {store::kAdministrator};
  if (demo) expected.push_back(setup::kDemoCashier);
  EXPECT_EQ(names, expected);
}

struct InitKill {
  const char* name;
  bool folderExists;  // the shop folder is there already, holding a file of the administrator's
  bool demo;
  friend void PrintTo(const InitKill& c, std::ostream* os) { *os << c.name; }
};

class KilledInit : public ::testing::TestWithParam<InitKill> {};

TEST_P(KilledInit, LeavesNoShopOrAWholeOneAndTheNextInitIsNotBlocked) {
  const InitKill& c = GetParam();
  bool sawNothing = false, sawWhole = false, sawHalfMove = false;
  int killAt = 1;
  for (;; ++killAt) {
    SCOPED_TRACE("killed after step " + std::to_string(killAt));
    testing_support::TempDir tmp;
    const fs::path parent = tmp / "shops";  // made by init when the shop folder is new
    const fs::path shop = parent / "shop";
    const fs::path driveC = tmp / "C";
    if (c.folderExists) {
      fs::create_directories(shop);
      testing_support::writeBytes(shop / "notes.txt", "ours");
    }
    faults::ChildResult child = faults::runInChild([&](std::string& message) {
      int steps = 0;
      setup::initShop(shop, driveC, c.demo, clock(), [&] {
        if (++steps == killAt) raise(SIGKILL);
      });
      message = std::to_string(steps);
      return 0;
    });
    if (child.exitCode == 0) break;  // every step has had its kill
    ASSERT_EQ(child.signal, SIGKILL) << child.message;

    const std::set<std::string> inShop = withoutStaging(entries(shop));
    const bool whole = inShop.count("Base") == 1;
    if (whole) {
      sawWhole = true;
      expectWholeShop(shop, c.demo);
    } else if (inShop.count("posldate.vip")) {
      // Only between the two renames of a move into an existing folder.
      ASSERT_TRUE(c.folderExists) << "posldate.vip without Base/";
      sawHalfMove = true;
    } else {
      sawNothing = true;
      EXPECT_EQ(fs::exists(shop), c.folderExists);
      EXPECT_FALSE(fs::exists(platform::hiddenDayDir(driveC) / "posldate.vip"));
    }
    if (c.folderExists) {
      EXPECT_EQ(testing_support::readBytes(shop / "notes.txt"), "ours");
    }

    if (whole) {
      try {
        setup::initShop(shop, driveC, false, clock());
        ADD_FAILURE() << "a whole shop was not refused";
      } catch (const setup::SetupError& e) {
        EXPECT_NE(std::string(e.what()).find("уже есть"), std::string::npos) << e.what();
      }
    } else {
      ASSERT_NO_THROW(setup::initShop(shop, driveC, false, clock()));
    }
    expectWholeShop(shop, whole && c.demo);
    std::set<std::string> expected = {"Base", "posldate.vip"};
    if (c.folderExists) expected.insert("notes.txt");
    // A demo shop also has its past days; a kill among them leaves fewer of them.
    std::set<std::string> found = entries(shop);
    std::erase_if(found, [](const std::string& name) { return name != "posldate.vip" && name.size() == 12 && name.ends_with(".vip"); });
    EXPECT_EQ(found, expected);
    EXPECT_EQ(entries(parent), std::set<std::string>{"shop"});
  }
  EXPECT_GE(killAt, 8) << "too few steps to stand for the whole of init";
  EXPECT_TRUE(sawNothing && sawWhole);
  EXPECT_EQ(sawHalfMove, c.folderExists);
}

INSTANTIATE_TEST_SUITE_P(Init, KilledInit,
                         ::testing::Values(InitKill{"NewFolderWithDemo", false, true},
                                           InitKill{"ExistingFolder", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
