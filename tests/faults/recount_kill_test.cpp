// The new day's recount killed at chosen moments of its walk (after each debit it posts, at
// each cassette it walks past), then started again: every due member is charged exactly once
// and the recount date reaches today. Batches of two debits, so that a kill falls before,
// inside and after the writing of a batch.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>

#include "journal/recount_date.h"
#include "platform/files.h"
#include "platform/places.h"
#include "rental/new_day_recount.h"
#include "tests/faults/child_process.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/shop_fixture.h"
#include "tools/shop_records.h"

namespace {

using testing_support::CassetteRow;

const store::Date kToday{2026, 12, 21};  // the fixture's clock; the last recount was on the 19th

struct Shop {
  // A shop of its own, or a copy of `model`'s tables.
  explicit Shop(const Shop* model = nullptr) {
    places.programDir = fx.dir.path();
    places.hiddenDir = platform::hiddenDayDir(fx.dir / "C");
    std::filesystem::create_directories(places.hiddenDir);
    testing_support::writeBytes(places.programDir / "posldate.vip", "19.12.26");
    if (model) {
      for (const auto& e : std::filesystem::directory_iterator(model->fx.base()))
        std::filesystem::copy_file(e.path(), fx.base() / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
      return;
    }
    store::RecordStore s(fx.base(), fx.clock);
    store::Table& c = s.clients();
    c.open();
    for (const char* card : {"1", "2", "3", "4", "5"})
      setup::appendRecord(c, setup::ClientRecord{.nomer = card, .skidka = "", .kasset = "", .balans = "-5"});
    // PRICE 10, SROK 1: issued 10 days ago it is late for both days; 2 days ago, for one.
    auto held = [](const char* code, const char* card, const char* issued, const char* price = "10") {
      return CassetteRow{.barcode = code, .name = "Фильм", .price = price, .mesto = card, .vydano = issued};
    };
    fx.addCassettes(s.cassettes(), {held("1", "1", "11.12.26"), {"2", "Полка"}, held("3", "2", "19.12.26"),
                                    held("4", "1", "11.12.26", "15"), held("5", "99", "11.12.26"),
                                    held("6", "3", "20.12.26"), held("7", "4", "01.12.26", "12,5"),
                                    held("8", "2", "11.12.26"), held("9", "залог", "01.12.26"),
                                    held("10", "5", "11.12.26")});
  }
  // What every member owes once the two days are charged, each exactly once.
  static std::map<std::string, std::string> charged() {
    return {{"1", "-55"}, {"2", "-35"}, {"3", "-5"}, {"4", "-29"}, {"5", "-25"}};
  }
  std::map<std::string, std::string> balances() {
    store::Table c(store::clientTableDef(), fx.base(), fx.clock);
    c.open();
    std::map<std::string, std::string> out;
    for (c.first(); !c.eof(); c.next()) out[c.text("NOMER")] = c.text("BALANS");
    return out;
  }

  // One sign-in's recount in a child, killed at its `killAt`-th step (0: none); answers how
  // many steps it took when it ran to its end.
  faults::ChildResult run(int killAt) {
    return faults::runInChild([&](std::string& message) {
      store::RecordStore s(fx.base(), fx.clock);
      s.openAll();
      int steps = 0;
      auto step = [&] {
        if (++steps == killAt) raise(SIGKILL);
      };
      s.clients().setAfterPost([&] {
        s.writeBack();
        step();
      });
      journal::RecountCheck check = journal::checkRecountDate(places, kToday);
      try {
        rental::runNewDayRecount(s, places, kToday, check, [&](int, int) { step(); }, 2);
      } catch (const rental::RecountStopped& e) {
        message = e.what();
        return kStopped;
      }
      message = std::to_string(steps);
      return 0;
    });
  }

  static constexpr int kStopped = 5;  // the exit code of a recount stopped with its message

  testing_support::ShopFixture fx;
  journal::Places places;
};

TEST(RecountKilled, AtEveryStepOfItsWalkTheNextStartChargesEachDueMemberOnce) {
  const Shop model;
  int steps = 0;
  {
    Shop whole(&model);
    faults::ChildResult r = whole.run(0);
    ASSERT_EQ(r.exitCode, 0) << r.message;
    steps = std::stoi(r.message);
    EXPECT_EQ(whole.balances(), Shop::charged());
  }
  ASSERT_GT(steps, 10);
  for (int killAt = 1; killAt <= steps; ++killAt) {
    SCOPED_TRACE("killed at step " + std::to_string(killAt) + " of " + std::to_string(steps));
    Shop shop(&model);
    faults::ChildResult killed = shop.run(killAt);
    ASSERT_EQ(killed.signal, SIGKILL) << killed.message;
    faults::ChildResult again = shop.run(0);
    ASSERT_EQ(again.exitCode, 0) << again.message;
    EXPECT_EQ(shop.balances(), Shop::charged());
    EXPECT_EQ(testing_support::readBytes(shop.places.programDir / "posldate.vip"), "21.12.26");
    EXPECT_EQ(testing_support::readBytes(shop.places.hiddenDir / "posldate.vip"), "21.12.26");
    EXPECT_FALSE(journal::recountMarkExists(shop.places));
  }
}

// The walk's end and the dating of the day are three steps: a crash between them leaves a
// note that says the walk is done, with posldate.vip old or new. The next start charges
// nobody again and finishes the dating.
TEST(RecountKilled, AfterItsWalkWasDoneNothingIsChargedAgain) {
  for (const char* dated : {"19.12.26", "21.12.26"}) {
    SCOPED_TRACE(dated);
    Shop shop;
    ASSERT_EQ(shop.run(0).exitCode, 0);
    journal::RecountMark done;
    done.day = kToday;
    done.days = 2;
    done.next = 10;
    done.charged = 6;
    done.unknownHolders = 1;
    journal::saveRecountMark(shop.places, done);
    journal::writeRecountDate(shop.places, *store::parseShortDate(dated, 2026));
    ASSERT_EQ(shop.run(0).exitCode, 0);
    EXPECT_EQ(shop.balances(), Shop::charged());
    EXPECT_FALSE(journal::recountMarkExists(shop.places));
    EXPECT_EQ(testing_support::readBytes(shop.places.hiddenDir / "posldate.vip"), "21.12.26");
  }
}

// Killed while its note holds a batch; meanwhile another program takes a payment of 1000 from
// a client of that batch. The next start writes no noted balance over the payment: it stops
// with a message naming the client, and the start after it walks on, the payment kept.
TEST(RecountKilled, WithABatchNotedAnotherProgramsPaymentIsNeverOverwritten) {
  const Shop model;
  int rounds = 0;
  for (int killAt = 1; killAt <= 30 && rounds < 4; ++killAt) {
    Shop shop;
    if (shop.run(killAt).signal != SIGKILL) break;
    std::optional<journal::RecountMark> noted = journal::readRecountMark(shop.places, 2026);
    if (!noted || noted->batch.empty()) continue;
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    ++rounds;
    const journal::RecountMark::Debit& d = noted->batch.front();
    ASSERT_TRUE(d.before);
    store::Amount lastAfter = d.balance;
    for (const auto& other : noted->batch)
      if (other.card == d.card) lastAfter = other.balance;
    const store::Amount paid = *store::Amount::parse(shop.balances()[d.card], ',').amount + store::Amount::fromRoubles(1000);
    std::string paidText = paid.text();
    std::replace(paidText.begin(), paidText.end(), ',', '.');
    peers::changeNumbersWithPythonDbf(shop.fx.base() / "client.DBF", {{d.client, {{"BALANS", paidText}}}});

    faults::ChildResult stopped = shop.run(0);
    ASSERT_EQ(stopped.exitCode, Shop::kStopped) << stopped.message;
    EXPECT_NE(stopped.message.find("картой «" + d.card + "»"), std::string::npos) << stopped.message;
    EXPECT_EQ(shop.balances()[d.card], paid.text());

    faults::ChildResult finished = shop.run(0);
    ASSERT_EQ(finished.exitCode, 0) << finished.message;
    std::map<std::string, std::string> expected = Shop::charged();
    // The debits of later batches still come off; those of the noted one are for the administrator.
    const store::Amount later = lastAfter - *store::Amount::parse(expected[d.card], ',').amount;
    expected[d.card] = (paid - later).text();
    EXPECT_EQ(shop.balances(), expected);
    EXPECT_FALSE(journal::recountMarkExists(shop.places));
  }
  EXPECT_GT(rounds, 0);
}

// Killed with a batch noted, then another program packs the cassette table, moving the
// records the note names: the next start stops with a message and writes no balance.
TEST(RecountKilled, AfterAnotherProgramsPackTheNotedBatchIsNotWritten) {
  for (int killAt = 1; killAt <= 30; ++killAt) {
    Shop shop;
    if (shop.run(killAt).signal != SIGKILL) break;
    std::optional<journal::RecountMark> noted = journal::readRecountMark(shop.places, 2026);
    if (!noted || noted->batch.empty()) continue;
    SCOPED_TRACE("killed at step " + std::to_string(killAt));
    // The second cassette is on the shelf: removing it moves every record after it.
    peers::changeNumbersWithPythonDbf(shop.fx.base() / "cass.DBF", {}, {1}, true);
    const auto before = shop.balances();
    faults::ChildResult stopped = shop.run(0);
    ASSERT_EQ(stopped.exitCode, Shop::kStopped) << stopped.message;
    EXPECT_NE(stopped.message.find("переставила записи таблицы кассет"), std::string::npos) << stopped.message;
    EXPECT_EQ(shop.balances(), before);
    EXPECT_TRUE(journal::recountMarkExists(shop.places));
    return;
  }
  FAIL() << "no kill left a batch in the note";
}

}  // namespace
