// xbase64 as a second user of a table we hold shared: it takes the dBASE record, header and
// append locks with fcntl, and so do our writes, so that its appends and edits and ours, a
// millisecond apart, all stay in the table.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "store/store_error.h"
#include "store/table.h"
#include "tests/peers/index_peers.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/shop_fixture.h"

namespace {

using store::FieldType;

const store::TableDef& sharedDef() {
  static const store::TableDef def{"shared.DBF", {{"KEY", FieldType::Character, 8, 0}, {"NAME", FieldType::Character, 20, 0}},
                                   {}, "", false};
  return def;
}

// A post that another program's write just refused is tried again, as the cashier would.
template <typename Work>
void untilSaved(store::Table& t, Work work) {
  for (int attempt = 0;; ++attempt) {
    try {
      work();
      t.post();
      return;
    } catch (const store::StoreError&) {
      if (attempt >= 200) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

TEST(LockingWriters, XbaseAppendsAndEditsBesideOursAMillisecondApartAndNoneIsLost) {
  if (const std::string missing = peers::xbase64Missing(); !missing.empty()) GTEST_SKIP() << missing;
  testing_support::ShopFixture fx;
  store::createTable(sharedDef(), fx.dir.path(), store::Date{2026, 12, 21});
  store::Table t(sharedDef(), fx.dir.path(), fx.clock);
  t.open();
  constexpr int kStart = 50, kEach = 200;
  std::map<std::string, std::string> expected;
  for (int i = 1; i <= kStart; ++i) {
    t.append();
    t.setText("KEY", "K" + std::to_string(i));
    t.setText("NAME", "ours");
    t.post();
    expected["K" + std::to_string(i)] = "xbase " + std::to_string(i);  // xbase64 edits these
  }

  peers::CommandResult xbase;
  std::thread other([&] {
    xbase = peers::runCommand("timeout 300 " + peers::shellQuote(VP_XBASE_PEER) + " write " +
                              peers::shellQuote((fx.dir / "shared.DBF").string()) + " " + std::to_string(kEach) + " 1000 " + std::to_string(kStart));
  });
  for (int i = 1; i <= kEach; ++i) {
    const std::string key = "Y" + std::to_string(i);
    t.append();
    untilSaved(t, [&] {
      t.setText("KEY", key);
      t.setText("NAME", "ours");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t.edit();
    untilSaved(t, [&] { t.setText("NAME", "ours " + std::to_string(i)); });
    expected[key] = "ours " + std::to_string(i);
    expected["X" + std::to_string(i)] = "xbase";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  other.join();
  ASSERT_EQ(xbase.status, 0) << xbase.output;
  EXPECT_EQ(xbase.output, "wrote " + std::to_string(kEach) + " " + std::to_string(kStart) + "\n");
  t.close();

  auto view = peers::readWithPeer(peers::Reader::Dbfread, fx.dir / "shared.DBF");
  ASSERT_TRUE(view);
  std::map<std::string, std::string> seen;
  for (const peers::Row& row : view->live) seen[row.at("KEY")] = row.at("NAME");
  EXPECT_EQ(seen.size(), size_t(kStart + 2 * kEach));
  for (const auto& [key, name] : expected) EXPECT_EQ(seen[key], name) << key;
}

}  // namespace
