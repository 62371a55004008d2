// Power cuts in the middle of the shop's durable operations: every change an operation makes
// to the disk is recorded, then each state the disk may hold after a cut at each moment (what
// was not flushed lost, kept, or kept sector by sector) is laid out and opened as the program
// would. Every state opens, what the operation reported done is there, no table claims an index
// file that does not fit it, and the money adds up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "journal/day_files.h"
#include "journal/recount_date.h"
#include "platform/crash_states.h"
#include "platform/files.h"
#include "platform/places.h"
#include "rental/new_day_recount.h"
#include "store/dbf/dbf_format.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::crash::CrashState;
using platform::crash::Recorder;
using testing_support::CassetteRow;

const store::Date kToday{2026, 12, 21};  // the fixture's clock; the last recount was on the 19th

// A dBASE program that opens the table first trusts byte 28: when it is set, the index file
// beside it must be exactly right.
void expectNoStaleIndex(const fs::path& base, const CrashState& state) {
  // Called before the store opens the tables, because opening can rebuild an index and so hide
  // what the cut left. A failed ASSERT ends this helper only; the callback that called it goes on
  // with the same state.
  for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()}) {
    std::optional<std::string> bytes = platform::readFile(platform::findNoCase(base, def->fileName));
    ASSERT_TRUE(bytes) << def->fileName << " пропала: " << state.describe();
    // Keeps the read of the flag byte below inside the file: a table cut down to that offset or
    // shorter fails here.
    ASSERT_GT(bytes->size(), store::dbf::kOffMdxFlag) << def->fileName << ": " << state.describe();
    if ((*bytes)[store::dbf::kOffMdxFlag] != 0) {
      EXPECT_EQ(testing_support::indexProblems(base, *def), std::vector<std::string>{})
          << def->fileName << ": " << state.describe();
    }
  }
}

// One in `every` states is read by dbfread as well.
void readWithDbfread(const fs::path& base, const CrashState& state, size_t& count, size_t every = 7) {
  // The counter belongs to the calling test, so sampling starts again in each one: with the
  // default of 7, of 15 states those numbered 0, 7 and 14 are read.
  if (count++ % every != 0) return;
  for (const store::TableDef* def : {&store::cassetteTableDef(), &store::clientTableDef()})
    EXPECT_TRUE(peers::readWithPeer(peers::Reader::Dbfread, platform::findNoCase(base, def->fileName)))
        << def->fileName << ": " << state.describe();
}

// Opens the table through a Table of its own, so a caller sees what has reached the files and not
// what another store object still holds. Balances are kept as text, so "-5" and "-5.0" would count
// as different; the order of the records makes no difference.
std::map<std::string, std::string> balancesAt(const fs::path& base, const platform::Clock& clock) {
  store::Table c(store::clientTableDef(), base, clock);
  c.open();
  std::map<std::string, std::string> out;
  for (c.first(); !c.eof(); c.next()) out[c.text("NOMER")] = c.text("BALANS");
  return out;
}

// The shop of the recount's kill test: five members, ten cassettes, the last recount two days ago.
struct Shop {
  Shop() {
    places = placesAt(fx.dir.path());
    fs::create_directories(places.hiddenDir);
    // Only the program folder gets a date here. The hidden copy that the recount test reads at the
    // end has to be written by the recount itself.
    testing_support::writeBytes(places.programDir / "posldate.vip", "19.12.26");
    store::RecordStore s(fx.base(), fx.clock);
    store::Table& c = s.clients();
    c.open();
    for (const char* card : {"1", "2", "3", "4", "5"}) {
      c.append();
      c.setText("NOMER", card);
      c.setText("BALANS", "-5");
      c.post();
    }
    auto held = [](const char* code, const char* card, const char* issued, const char* price = "10") {
      return CassetteRow{.barcode = code, .name = "Фильм", .price = price, .mesto = card, .vydano = issued};
    };
    // The rows cover the cases a recount meets: 3 was issued on the day of the last recount, 6
    // only yesterday, 7 has a fraction in its price, 5 is held on a card no member has, and 9 has
    // a word where a card number would be. Cards 1 and 2 hold two cassettes each, so their charges
    // must add up.
    fx.addCassettes(s.cassettes(), {held("1", "1", "11.12.26"), {"2", "Полка"}, held("3", "2", "19.12.26"),
                                    held("4", "1", "11.12.26", "15"), held("5", "99", "11.12.26"),
                                    held("6", "3", "20.12.26"), held("7", "4", "01.12.26", "12,5"),
                                    held("8", "2", "11.12.26"), held("9", "залог", "01.12.26"),
                                    held("10", "5", "11.12.26")});
  }
  // Used for the live shop and for each replayed copy alike, so a callback works on the files
  // under its own root and never on the original shop.
  static journal::Places placesAt(const fs::path& root) {
    return {root, platform::hiddenDayDir(root / "C")};
  }
  // Everyone starts at -5 with two days due. Card 1 pays 2 × (10 + 15) = 50, giving -55. Card 2
  // pays 20 for cassette 8 and 10 for cassette 3, one day only, giving -35. Card 3 pays nothing
  // for a cassette issued yesterday. Card 4 pays 24, as 12,5 is charged as 12 a day, giving -29.
  // Card 5 pays 20, giving -25.
  static std::map<std::string, std::string> charged() {
    return {{"1", "-55"}, {"2", "-35"}, {"3", "-5"}, {"4", "-29"}, {"5", "-25"}};
  }

  // Declared before places, whose paths are derived from this fixture's temporary folder.
  testing_support::ShopFixture fx;
  journal::Places places;
};

TEST(PowerCut, APostIsOldOrNewAndOnTheDiskOnceItReturns) {
  Shop shop;
  const auto before = balancesAt(shop.fx.base(), shop.fx.clock);
  std::map<std::string, std::string> after = before;
  after["3"] = "995";
  // Started once the shop is complete, so the cuts fall inside the post and the append and not in
  // the making of the fixture.
  Recorder recorder(shop.fx.dir.path());
  {
    store::RecordStore s(shop.fx.base(), shop.fx.clock);
    store::Table& c = s.clients();
    c.open();
    ASSERT_TRUE(c.locate("NOMER", "3"));
    c.edit();
    c.setText("BALANS", "995");
    c.post();
    s.writeBack();
    // A new cassette appended in the same run: the append's own writes and flushes.
    shop.fx.addCassettes(s.cassettes(), {{"11", "Новый фильм"}});
    s.writeBack();
  }
  // Stopped after the store's block has ended, so anything written while the store is destroyed is
  // recorded too.
  recorder.stop();
  // What is checked under afterReturn rests on flushes; with none recorded, nothing would hold the
  // changes on the disk.
  ASSERT_GT(recorder.syncs(), 0u);
  // Set VP_CRASH_LIST to see the recorded changes when a failure message has to be matched to a
  // step.
  if (std::getenv("VP_CRASH_LIST")) std::printf("%s", recorder.listing().c_str());

  testing_support::TempDir scratch;
  size_t peerReads = 0;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const fs::path base = root / "Base";
    expectNoStaleIndex(base, state);
    store::RecordStore s(base, shop.fx.clock);
    ASSERT_NO_THROW(s.openAll()) << state.describe();
    const auto balances = balancesAt(base, shop.fx.clock);
    // Once the work has returned, the old balance is no longer accepted and there must be 10 + 1 =
    // 11 cassettes. For an earlier cut card 3 may hold -5 or 995 but nothing else, and the number
    // of cassettes is left open.
    if (state.afterReturn()) {
      EXPECT_EQ(balances, after) << state.describe();
      EXPECT_EQ(s.cassettes().recordCount(), 11) << state.describe();
    } else {
      EXPECT_TRUE(balances == before || balances == after) << state.describe();
    }
    readWithDbfread(base, state, peerReads);
  });
  std::printf("[ crash states ] a post and an append: %zu states of %zu changes\n", states, recorder.recorded());
  // Keeps the test from passing emptily: the checks live in the callback, so a replay that laid
  // out no states would run none of them.
  EXPECT_GT(states, recorder.recorded());
}

TEST(PowerCut, TheRecountWithItsNoteChargesEachDueMemberOnceWhereverThePowerWent) {
  Shop shop;
  Recorder recorder(shop.fx.dir.path());
  {
    store::RecordStore s(shop.fx.base(), shop.fx.clock);
    s.openAll();
    journal::RecountCheck check = journal::checkRecountDate(shop.places, kToday);
    // Batches of two split the five members, so a cut can fall when some are charged and others
    // are not.
    rental::runNewDayRecount(s, shop.places, kToday, check, {}, 2);
  }
  recorder.stop();
  if (std::getenv("VP_CRASH_LIST")) std::printf("%s", recorder.listing().c_str());

  testing_support::TempDir scratch;
  size_t peerReads = 0;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const fs::path base = root / "Base";
    const journal::Places places = Shop::placesAt(root);
    expectNoStaleIndex(base, state);
    readWithDbfread(base, state, peerReads);
    store::RecordStore s(base, shop.fx.clock);
    ASSERT_NO_THROW(s.openAll()) << state.describe();
    // Looked at before the recount is run again below, since that run would itself clear the mark
    // and bring the date up to today.
    if (state.afterReturn()) {
      EXPECT_FALSE(journal::recountMarkExists(places)) << state.describe();
      EXPECT_EQ(journal::checkRecountDate(places, kToday).outcome, journal::RecountDate::NothingDue)
          << state.describe();
    }
    // The next sign-in: the recount finished from whatever the cut left.
    journal::RecountCheck check;
    // States after the return come this way too, with NothingDue as the outcome, so the recount
    // below must then charge nothing.
    ASSERT_NO_THROW(check = journal::checkRecountDate(places, kToday)) << state.describe();
    ASSERT_NE(check.outcome, journal::RecountDate::Damaged) << state.describe();
    ASSERT_NO_THROW(rental::runNewDayRecount(s, places, kToday, check, {}, 2)) << state.describe();
    // Closed first, so that the balances compared next come from the files alone.
    s.closeAll();
    // A member charged before the cut must not pay twice: card 1 stays at -55 and does not go on
    // to -105. One the cut left uncharged must still reach the full total.
    EXPECT_EQ(balancesAt(base, shop.fx.clock), Shop::charged()) << state.describe();
    EXPECT_EQ(testing_support::readBytes(places.hiddenDir / "posldate.vip"), "21.12.26") << state.describe();
  });
  std::printf("[ crash states ] the recount, batches of two: %zu states of %zu changes\n", states,
              recorder.recorded());
  EXPECT_GT(states, recorder.recorded());
}

TEST(PowerCut, ThePackLeavesTheOldTableOrTheNewOneWithItsIndex) {
  Shop shop;
  std::map<std::string, std::string> kept;
  {
    store::RecordStore s(shop.fx.base(), shop.fx.clock);
    store::Table& c = s.clients();
    c.open();
    ASSERT_TRUE(c.locate("NOMER", "2"));
    c.deleteRecord();
    s.writeBack();
    // Taken before the recorder starts, so cuts during the deletion itself are not tried. It holds
    // four balances, without card 2, and fits both the old table with the row marked deleted and
    // the new one with the row gone.
    kept = balancesAt(shop.fx.base(), shop.fx.clock);
  }
  Recorder recorder(shop.fx.dir.path());
  {
    store::RecordStore s(shop.fx.base(), shop.fx.clock);
    s.packAll();
  }
  recorder.stop();

  testing_support::TempDir scratch;
  size_t peerReads = 0;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const fs::path base = root / "Base";
    expectNoStaleIndex(base, state);
    readWithDbfread(base, state, peerReads);
    store::RecordStore s(base, shop.fx.clock);
    ASSERT_NO_THROW(s.openAll()) << state.describe();
    EXPECT_EQ(balancesAt(base, shop.fx.clock), kept) << state.describe();
    EXPECT_EQ(s.cassettes().recordCount(), 10) << state.describe();
    // The balances look the same before and after the pack, so the file's own record count is what
    // shows it was done: five members less card 2 leaves 4.
    if (state.afterReturn()) {
      store::DbfFile::Mode mode = store::DbfFile::Mode::Shared;
      auto clients = store::DbfFile::open(platform::findNoCase(base, store::clientTableDef().fileName), mode);
      EXPECT_EQ(clients->recordCount(), 4u) << state.describe();
    }
  });
  std::printf("[ crash states ] the sign-in's pack: %zu states of %zu changes\n", states, recorder.recorded());
  EXPECT_GT(states, recorder.recorded());
}

TEST(PowerCut, BothCopiesOfADayFileHoldTheOldDayOrTheNew) {
  Shop shop;
  const std::string name = "21.12.26.vip";
  const std::string oldDay = "150,5\r\nВыдача: кассета 1\r\n", newDay = oldDay + "Возврат: кассета 1\r\n";
  // Both copies exist before recording starts, so a state in which either is missing is a failure
  // and not a day yet to be written.
  journal::writeBothPlaces(shop.places, name, oldDay);
  Recorder recorder(shop.fx.dir.path());
  journal::writeBothPlaces(shop.places, name, newDay);
  recorder.stop();

  testing_support::TempDir scratch;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const journal::Places places = Shop::placesAt(root);
    std::optional<journal::LoadedDay> day;
    ASSERT_NO_THROW(day = journal::loadDayFile(places, name)) << state.describe();
    ASSERT_TRUE(day) << state.describe();
    // Each copy is judged by itself: one may hold the new day while the other still holds the old,
    // but a text broken off inside the added line matches neither and fails.
    for (const fs::path& dir : {places.programDir, places.hiddenDir}) {
      std::optional<std::string> copy = platform::readFile(dir / name);
      ASSERT_TRUE(copy) << dir << ": " << state.describe();
      EXPECT_TRUE(*copy == oldDay || *copy == newDay) << dir << ": " << state.describe();
    }
    if (state.afterReturn()) {
      EXPECT_EQ(day->text, newDay) << state.describe();
    }
  });
  std::printf("[ crash states ] both copies of a day file: %zu states of %zu changes\n", states, recorder.recorded());
  EXPECT_GT(states, 2u);
}

}  // namespace
