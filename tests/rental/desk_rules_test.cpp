// The desk's money: a member's charge and balance after an issue, a deposit's settlement.
#include "rental/desk_rules.h"

#include <gtest/gtest.h>

namespace {

using store::Amount;

// The parse result is dereferenced unchecked, so only well-formed amounts may be passed, with a
// comma before the decimals.
Amount rub(const char* text) { return *Amount::parse(text).amount; }

// The discount applies to the price alone and the balance is subtracted afterwards: 40 at 50% is
// 20, less 12,5 leaves 7,5. Discounting last would give 13,75. A total below zero means nothing is
// paid and the remainder stays as credit.
TEST(MemberCharge, PriceLessDiscountLessBalance) {
  struct Case {
    const char *cost, *balance;
    int discount;
    const char *total, *paid, *balanceAfter;
    bool surplus;
  };
  for (const Case& c : {
           Case{"25", "0", 10, "22,5", "22,5", "0", false},
           Case{"10", "-20", 0, "30", "30", "0", false},  // the debt paid with the price
           Case{"25", "30", 0, "-5", "0", "5", true},     // the credit covers it; 5 left
           Case{"25", "25", 0, "0", "0", "0", false},     // exactly covered
           Case{"15", "0", 33, "10,05", "10,05", "0", false},
           Case{"40", "12,5", 50, "7,5", "7,5", "0", false},
       }) {
    rental::MemberCharge m = rental::chargeMember(rub(c.cost), rub(c.balance), c.discount);
    EXPECT_EQ(m.total.text(), c.total) << c.cost << " " << c.balance;
    EXPECT_EQ(m.paid.text(), c.paid) << c.cost << " " << c.balance;
    EXPECT_EQ(m.balanceAfter.text(), c.balanceAfter) << c.cost << " " << c.balance;
    EXPECT_EQ(m.surplus, c.surplus) << c.cost << " " << c.balance;
  }
}

// Late days are the days out minus the period, never below zero, and the fine is that count times
// the price. It comes off a deposit of 200: from the 11th to the 21st is 10 days, less 1 is 9, at
// 30 each 270, so the return is -70.
TEST(DepositSettlement, LateDaysCostThePriceEachAndAreNotCapped) {
  const store::Date today{2026, 12, 21};
  struct Case {
    int64_t price, period;
    std::optional<store::Date> issued;
    int64_t late;
    const char *fine, *giveBack;
  };
  // A date ahead of today would give a negative count; held at zero, it cannot raise the return
  // above 200.
  for (const Case& c : {
           Case{10, 2, store::Date{2026, 12, 19}, 0, "0", "200"},
           Case{10, 1, store::Date{2026, 12, 17}, 3, "30", "170"},
           Case{30, 1, store::Date{2026, 12, 11}, 9, "270", "-70"},
           Case{10, 1, std::nullopt, 0, "0", "200"},                // no issue date: not late
           Case{10, 1, store::Date{2026, 12, 25}, 0, "0", "200"},  // dated ahead of today
           Case{10, 3, store::Date{2026, 11, 30}, 18, "180", "20"},  // across a month
       }) {
    rental::DepositSettlement s = rental::settleDeposit(c.price, c.period, c.issued, today);
    EXPECT_EQ(s.lateDays, c.late) << c.price << "/" << c.period;
    EXPECT_EQ(s.fine.text(), c.fine);
    EXPECT_EQ(s.giveBack.text(), c.giveBack);
  }
}

}  // namespace
