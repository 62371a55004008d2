// The money rules of the rental desk: what a member pays at an issue and what becomes of the
// member's balance, and how a cassette out against a deposit is settled when it comes back.
#pragma once

#include <cstdint>
#include <optional>

#include "store/values/amount.h"
#include "store/values/date.h"

namespace rental {

// A member holds at most this many cassettes; a deposit issue lists at most this many.
inline constexpr int kMaxCassettes = 4;
// The cash left for each cassette issued without a member.
inline constexpr int64_t kDepositPerCassette = 200;
// Typed as the card number, it chooses an issue against a deposit.
inline constexpr const char* kDepositCard = "200";

struct MemberCharge {
  store::Amount afterDiscount;  // T: the price less the member's discount
  store::Amount total;          // T − B, shown as the total to ring up
  bool surplus = false;         // T < B: the member's credit covers the price
  store::Amount paid;           // rung up at the till: T − B, or 0 with a surplus
  store::Amount balanceAfter;   // B − T with a surplus; 0 once the till has settled the rest
};

// T is `cost` less `discountPercent` % of it, to four decimals half to even; B is `balance`
// (below 0 a debt, which the member pays with the price). The balance after registration
// keeps only the credit left over, so a debt is charged once and a credit is used up.
// Throws StoreError when an amount goes out of range.
MemberCharge chargeMember(store::Amount cost, store::Amount balance, int64_t discountPercent);

struct DepositSettlement {
  int64_t lateDays = 0;    // days past the rental period, 0 when on time
  store::Amount fine;      // lateDays × PRICE, rung up at the till
  store::Amount giveBack;  // 200 less the fine; below 0 when the fine is larger (not capped)
};

// A cassette issued on `issued` with `periodDays` of rent at `price` a period, back on `today`.
// It is late when more whole days have passed than the period; each late day costs `price`.
// Without an issue date nobody can say it is late: the whole deposit goes back.
DepositSettlement settleDeposit(int64_t price, int64_t periodDays, const std::optional<store::Date>& issued,
                                const store::Date& today);

// The late days of one cassette a member holds that the recount bringing the recount date to
// `day` charges, covering `daysSinceRecount` days: issued E whole days before `day`, it is
// overdue when E exceeds its period (in days, fractions too), and the late days not charged
// by an earlier recount are min(E − period, daysSinceRecount). Nothing without an issue
// date, when it is not overdue, or when no day is covered.
std::optional<store::Amount> chargedLateDays(store::Amount period, const std::optional<store::Date>& issued,
                                             const store::Date& day, int daysSinceRecount);
// One PRICE for each of those days. Throws StoreError when the amount goes out of range.
store::Amount overdueDebit(int64_t price, store::Amount lateDays);

}  // namespace rental
