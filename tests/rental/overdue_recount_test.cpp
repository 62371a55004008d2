// The overdue recount of a new day on real tables: who is charged, how much, and what is
// left alone.
#include "rental/overdue_recount.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "store/store_error.h"
#include "tests/store/shop_fixture.h"
#include "tools/shop_records.h"

namespace {

using store::Amount;
using store::Date;

const Date kToday{2026, 12, 21};  // the fixture's clock
constexpr int kNoDate = -1000;

struct Held {
  std::string barcode;
  std::string mesto;
  int issuedDaysAgo;  // kNoDate: blank VYDANO
  std::string price = "10";
  std::string srok = "3";
};

class OverdueRecount : public ::testing::Test {
 protected:
  OverdueRecount() : shop(), store(shop.base(), shop.clock) {}

  void addClient(const std::string& nomer, const std::string& balans = "0") {
    store::Table& t = store.clients();
    t.open();
    setup::appendRecord(t, setup::ClientRecord{
                               .nomer = nomer, .familia = "Петров", .skidka = "", .kasset = "", .balans = balans});
  }
  void addCassette(const Held& h) {
    store::Table& t = store.cassettes();
    t.open();
    setup::appendRecord(t, setup::CassetteRecord{
                               .barcode = h.barcode,
                               .name = "Фильм " + h.barcode,
                               .price = h.price,
                               .srok = h.srok,
                               .brali = "",
                               .mesto = h.mesto,
                               .vydano = h.issuedDaysAgo == kNoDate ? "" : setup::dateText(kToday.addDays(-h.issuedDaysAgo))});
  }
  // BALANS of the client with this card, read from disk through a second store.
  std::string balance(const std::string& nomer) {
    store::RecordStore fresh(shop.base(), shop.clock);
    store::Table& t = fresh.clients();
    t.open();
    EXPECT_TRUE(t.locate("NOMER", nomer)) << nomer;
    return t.text("BALANS");
  }

  testing_support::ShopFixture shop;
  store::RecordStore store;
};

struct ChargeCase {
  const char* name;
  int daysSinceRecount;
  Held cassette;
  const char* balanceAfter;
  friend void PrintTo(const ChargeCase& c, std::ostream* os) { *os << c.name; }
};

const ChargeCase kChargeCases[] = {
    {"DueTodayIsNotCharged", 1, {"1", "12", 3}, "0"},
    {"OneDayLate", 1, {"1", "12", 4}, "-10"},
    {"TenDaysLateOneDaySinceTheLastRecount", 1, {"1", "12", 13}, "-10"},
    {"TenDaysLateThreeDaysSince", 3, {"1", "12", 13}, "-30"},
    {"TwoDaysLateThreeDaysSince", 3, {"1", "12", 5}, "-20"},
    {"SecondSignInOfTheDay", 0, {"1", "12", 13}, "0"},
    {"RecountDateLaterThanToday", -4, {"1", "12", 13}, "0"},
    {"HolderCardInOtherLetterCase", 1, {"1", "ab-12", 4}, "-10"},
    {"PriceRoundedHalfDownToEven", 1, {"1", "12", 4, "12,5"}, "-12"},
    {"PriceRoundedHalfUpToEven", 1, {"1", "12", 4, "13,5"}, "-14"},
    {"NoIssueDateIsNotOverdue", 1, {"1", "12", kNoDate}, "0"},
    {"IssuedLaterThanToday", 1, {"1", "12", -2}, "0"},
    {"OnDepositNeverCharged", 5, {"1", "залог", 30}, "0"},
    {"OnTheShelfNeverCharged", 5, {"1", "склад", 30}, "0"},
    {"NoPeriodAtAll", 1, {"1", "12", 1, "10", "0"}, "-10"},
};

class ChargeOneCassette : public OverdueRecount, public ::testing::WithParamInterface<ChargeCase> {};

TEST_P(ChargeOneCassette, DebitsPriceTimesTheLateDaysNotYetCharged) {
  const ChargeCase& c = GetParam();
  // Clients whose cards read like the places of a cassette not held by a member.
  addClient("12");
  addClient("AB-12");
  addClient("залог");
  addClient("склад");
  addCassette(c.cassette);
  rental::recountOverdue(store, kToday, c.daysSinceRecount);
  const std::string holder = c.cassette.mesto == "ab-12" ? "AB-12" : c.cassette.mesto;
  EXPECT_EQ(balance(holder), c.balanceAfter);
  for (const char* other : {"12", "AB-12", "залог", "склад"}) {
    if (other == holder) continue;
    EXPECT_EQ(balance(other), "0") << other;
  }
}

INSTANTIATE_TEST_SUITE_P(OverdueRecount, ChargeOneCassette, ::testing::ValuesIn(kChargeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OverdueRecount, MemberWithTwoLateCassettesPaysForBoth) {
  addClient("7", "-20,5");
  addClient("8");
  addCassette({"1", "7", 4, "10"});
  addCassette({"2", "8", 2, "99"});
  addCassette({"3", "7", 10, "15"});
  rental::RecountResult r = rental::recountOverdue(store, kToday, 1);
  EXPECT_EQ(r.charged, 2);
  EXPECT_EQ(r.unknownHolders, 0);
  EXPECT_EQ(balance("7"), "-45,5");
  EXPECT_EQ(balance("8"), "0");
}

TEST_F(OverdueRecount, UnknownHolderChargesNobodyAndIsCounted) {
  addClient("9990");  // begins with the unknown card: a partial match would charge it
  addClient("99");
  addClient("5");
  addClient("");  // a card never filled in
  addCassette({"1", "999", 10});
  addCassette({"2", "5", 10});
  addCassette({"3", "", 10});
  rental::RecountResult r = rental::recountOverdue(store, kToday, 1);
  EXPECT_EQ(r.unknownHolders, 2);
  EXPECT_EQ(r.charged, 1);
  EXPECT_EQ(balance("9990"), "0");
  EXPECT_EQ(balance("99"), "0");
  EXPECT_EQ(balance(""), "0");
  EXPECT_EQ(balance("5"), "-10");
}

TEST_F(OverdueRecount, SeesEveryRecordWhateverViewTheWindowsLeft) {
  addClient("1");
  addClient("2", "5");
  addCassette({"10", "1", 10});
  addCassette({"20", "2", 10});
  store.cassettes().setCaseInsensitiveFilter(true);
  store.cassettes().setFilterText("Mesto='склад'");
  store.cassettes().setFiltered(true);
  store.clients().setFilterText("Balans<0");
  store.clients().setFiltered(true);
  store.cassettes().setRange({store::Value::text("20")}, std::nullopt);
  rental::RecountResult r = rental::recountOverdue(store, kToday, 1);
  EXPECT_EQ(r.charged, 2);
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(balance("2"), "-5");
  EXPECT_FALSE(store.cassettes().filtered());
  EXPECT_FALSE(store.clients().filtered());
}

TEST_F(OverdueRecount, ProgressFollowsTheWalkOfTheCassettes) {
  addClient("1");
  for (const char* code : {"1", "2", "3"}) addCassette({code, "склад", kNoDate});
  std::vector<std::pair<int, int>> heard;
  rental::recountOverdue(store, kToday, 1, [&](int done, int total) { heard.emplace_back(done, total); });
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

  heard.clear();
  rental::recountOverdue(store, kToday, 0, [&](int done, int total) { heard.emplace_back(done, total); });
  EXPECT_TRUE(heard.empty());
}

TEST_F(OverdueRecount, AFailedDebitStopsTheWalkAndKeepsTheDebitsAlreadyPosted) {
  addClient("1");
  addClient("2", "-9999999995");  // one more debit is too wide for BALANS
  addClient("3");
  addCassette({"1", "1", 10});
  addCassette({"2", "2", 10});
  addCassette({"3", "3", 10});
  EXPECT_THROW(rental::recountOverdue(store, kToday, 1), store::StoreError);
  EXPECT_EQ(store.clients().state(), store::EditState::Browse);
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(balance("2"), "-9999999995");
  EXPECT_EQ(balance("3"), "0");
}

}  // namespace
