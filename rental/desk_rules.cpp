// The money of an issue to a member, of a deposit coming back and of an overdue cassette at
// the recount.
#include "rental/desk_rules.h"

#include <algorithm>

namespace rental {

MemberCharge chargeMember(store::Amount cost, store::Amount balance, int64_t discountPercent) {
  MemberCharge c;
  c.afterDiscount = cost - cost.mulDiv(discountPercent, 100);
  // The balance is signed, so subtracting a debt adds it: with 90 after discount, a balance of -20
  // makes 110 to pay, while 120 makes -30, paid as 0 with 30 kept as credit.
  c.total = c.afterDiscount - balance;
  c.surplus = c.afterDiscount < balance;
  c.paid = c.surplus ? store::Amount() : c.total;
  c.balanceAfter = c.surplus ? balance - c.afterDiscount : store::Amount();
  return c;
}

DepositSettlement settleDeposit(int64_t price, int64_t periodDays, const std::optional<store::Date>& issued,
                                const store::Date& today) {
  DepositSettlement s;
  s.giveBack = store::Amount::fromRoubles(kDepositPerCassette);
  if (!issued) return s;
  const int64_t days = today.julianDay() - issued->julianDay();
  // A period of 3, a price of 60 and 5 days out give 2 late days, a fine of 120 and 80 back.
  if (days <= periodDays) return s;
  s.lateDays = days - periodDays;
  s.fine = store::Amount::fromRoubles(price).times(s.lateDays);
  s.giveBack = s.giveBack - s.fine;
  return s;
}

std::optional<store::Amount> chargedLateDays(store::Amount period, const std::optional<store::Date>& issued,
                                             const store::Date& day, int daysSinceRecount) {
  if (!issued || daysSinceRecount <= 0) return std::nullopt;
  const store::Amount elapsed = store::Amount::fromRoubles(day.julianDay() - issued->julianDay());
  if (!(elapsed > period)) return std::nullopt;
  // With 5 days elapsed and a period of 2.5, 2.5 days are late, but a recount covering one day
  // charges 1.
  return std::min(elapsed - period, store::Amount::fromRoubles(daysSinceRecount));
}

store::Amount overdueDebit(int64_t price, store::Amount lateDays) {
  // Dividing by the scale turns units back into days, so 1.5 late days at 40 cost 60.
  return store::Amount::fromRoubles(price).mulDiv(lateDays.units(), store::Amount::kScale);
}

}  // namespace rental
