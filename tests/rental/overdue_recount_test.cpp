// The overdue recount of a new day on real tables: who is charged, how much, and what is
// left alone; the walk of a dBASE shop's sign-in and the database's once-a-day recount alike.
#include "rental/overdue_recount.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

#include "rental/database_recount.h"
#include "store/pg/pg_storage.h"
#include "store/store_error.h"
#include "tests/store/shop_fixture.h"
#include "tools/shop_records.h"

namespace {

using store::Amount;
using store::Date;

const Date kToday{2026, 12, 21};  // the fixture's clock
// Lies far outside the offsets the cases use, since a small negative number is a real value: -2
// means issued two days after kToday.
constexpr int kNoDate = -1000;

// Days late come out as issuedDaysAgo minus srok. With the default period of 3, a cassette issued
// 4 days ago was due yesterday and is one day late.
struct Held {
  std::string barcode;
  std::string mesto;
  int issuedDaysAgo;  // kNoDate: blank VYDANO
  std::string price = "10";
  std::string srok = "3";
};

// The cassette and client tables on an engine, and the new day's recount over them.
class RecountShop {
 public:
  RecountShop() : shop(), store(shop.base(), shop.clock) {}

  void useEngine(pg_test::Engine engine) {
    shop.useEngine(engine);
    if (!shop.onDatabase()) return;
    // As at a counter: the client table on the connection the recount's transaction runs on.
    const std::string uri = shop.database().uri();
    clientsConnection = std::make_shared<store::pg::ConnectionSlot>(uri);
    store.setStorage([this, uri](const store::TableDef& def) {
      return def.fileName == store::clientTableDef().fileName ? store::pg::openerFor(clientsConnection, def)
                                                              : store::pg::openerFor(uri, def);
    });
  }
  // The recount of a sign-in `daysSinceRecount` days after the last: the walk of the dBASE
  // tables, or the database's recount from its recount date.
  rental::RecountResult recount(int daysSinceRecount, const std::function<void(int, int)>& progress = {}) {
    if (!shop.onDatabase()) return rental::recountOverdue(store, kToday, daysSinceRecount, progress);
    const std::string day = kToday.addDays(-daysSinceRecount).dbfText();
    shop.database().db().exec("INSERT INTO recount_date (day) VALUES ($1) ON CONFLICT (one) DO UPDATE SET day = $1",
                              {day.substr(0, 4) + "-" + day.substr(4, 2) + "-" + day.substr(6, 2)});
    return rental::runDatabaseRecount(store, *clientsConnection->get(), kToday, progress)
        .value_or(rental::RecountResult{});
  }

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
  // BALANS of the client with this card as stored, read by a table object of its own.
  std::string balance(const std::string& nomer) {
    std::unique_ptr<store::Table> t = shop.tableOfItsOwn(store::clientTableDef());
    EXPECT_TRUE(t->locate("NOMER", nomer)) << nomer;
    return t->text("BALANS");
  }

  testing_support::ShopFixture shop;
  std::shared_ptr<store::pg::ConnectionSlot> clientsConnection;  // the database's
  store::RecordStore store;
};

class OverdueRecount : public pg_test::OnBothEngines, protected RecountShop {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (!IsSkipped()) useEngine(GetParam());
  }
};

struct ChargeCase {
  const char* name;
  int daysSinceRecount;
  Held cassette;
  const char* balanceAfter;
  friend void PrintTo(const ChargeCase& c, std::ostream* os) { *os << c.name; }
};

// The debit is the price times the smaller of two counts, days late and days since the last
// recount. Issued 13 days ago with SROK 3 is 10 days late, yet 3 days since the recount give 3 x
// 10 = 30; issued 5 days ago is 2 days late, so the same 3 days give 20. Zero or less on either
// side charges nothing.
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

// Each case on each engine.
class ChargeOneCassette : public ::testing::TestWithParam<std::tuple<ChargeCase, pg_test::Engine>>,
                          protected RecountShop {
 protected:
  void SetUp() override {
    if (std::get<1>(GetParam()) == pg_test::Engine::Postgres) VP_REQUIRE_TEST_SERVER();
    useEngine(std::get<1>(GetParam()));
  }
};

TEST_P(ChargeOneCassette, DebitsPriceTimesTheLateDaysNotYetCharged) {
  const ChargeCase& c = std::get<0>(GetParam());
  // Clients whose cards read like the places of a cassette not held by a member.
  addClient("12");
  addClient("AB-12");
  addClient("залог");
  addClient("склад");
  addCassette(c.cassette);
  recount(c.daysSinceRecount);
  const std::string holder = c.cassette.mesto == "ab-12" ? "AB-12" : c.cassette.mesto;
  EXPECT_EQ(balance(holder), c.balanceAfter);
  for (const char* other : {"12", "AB-12", "залог", "склад"}) {
    if (other == holder) continue;
    EXPECT_EQ(balance(other), "0") << other;
  }
}

INSTANTIATE_TEST_SUITE_P(OverdueRecount, ChargeOneCassette,
                         ::testing::Combine(::testing::ValuesIn(kChargeCases),
                                            ::testing::Values(pg_test::Engine::Dbase, pg_test::Engine::Postgres)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  pg_test::engineName({std::get<1>(info.param), info.index});
                         });

TEST_P(OverdueRecount, MemberWithTwoLateCassettesPaysForBoth) {
  addClient("7", "-20,5");
  addClient("8");
  addCassette({"1", "7", 4, "10"});
  addCassette({"2", "8", 2, "99"});
  addCassette({"3", "7", 10, "15"});
  rental::RecountResult r = recount(1);
  EXPECT_EQ(r.charged, 2);
  EXPECT_EQ(r.unknownHolders, 0);
  EXPECT_EQ(balance("7"), "-45,5");
  EXPECT_EQ(balance("8"), "0");
}

TEST_P(OverdueRecount, UnknownHolderChargesNobodyAndIsCounted) {
  addClient("9990");  // begins with the unknown card: a partial match would charge it
  addClient("99");
  addClient("5");
  addClient("");  // a card never filled in
  addCassette({"1", "999", 10});
  addCassette({"2", "5", 10});
  addCassette({"3", "", 10});
  rental::RecountResult r = recount(1);
  EXPECT_EQ(r.unknownHolders, 2);
  EXPECT_EQ(r.charged, 1);
  EXPECT_EQ(balance("9990"), "0");
  EXPECT_EQ(balance("99"), "0");
  EXPECT_EQ(balance(""), "0");
  EXPECT_EQ(balance("5"), "-10");
}

TEST_P(OverdueRecount, SeesEveryRecordWhateverViewTheWindowsLeft) {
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
  rental::RecountResult r = recount(1);
  EXPECT_EQ(r.charged, 2);
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(balance("2"), "-5");
  EXPECT_FALSE(store.cassettes().filtered());
  EXPECT_FALSE(store.clients().filtered());
}

TEST_P(OverdueRecount, ProgressFollowsTheWalkOfTheCassettes) {
  addClient("1");
  for (const char* code : {"1", "2", "3"}) addCassette({code, "склад", kNoDate});
  std::vector<std::pair<int, int>> heard;
  recount(1, [&](int done, int total) { heard.emplace_back(done, total); });
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

  heard.clear();
  recount(0, [&](int done, int total) { heard.emplace_back(done, total); });
  EXPECT_TRUE(heard.empty());
}

// The walk of the folder keeps the debits it posted before; the database's recount is one
// transaction: a failed debit leaves none of it, and the day is recounted whole next time.
TEST_P(OverdueRecount, AFailedDebitStopsTheRecount) {
  addClient("1");
  addClient("2", "-9999999995");  // one more debit is too wide for BALANS
  addClient("3");
  addCassette({"1", "1", 10});
  addCassette({"2", "2", 10});
  addCassette({"3", "3", 10});
  EXPECT_THROW(recount(1), store::StoreError);
  EXPECT_EQ(store.clients().state(), store::EditState::Browse);
  EXPECT_EQ(balance("1"), shop.onDatabase() ? "0" : "-10");
  EXPECT_EQ(balance("2"), "-9999999995");
  EXPECT_EQ(balance("3"), "0");
  if (shop.onDatabase()) {
    EXPECT_EQ(shop.database().value("SELECT day FROM recount_date"), "2026-12-20");
  }
}

VP_ON_BOTH_ENGINES(OverdueRecount);

}  // namespace
