// The money of an issue to a member and of a deposit coming back.
#include "rental/desk_rules.h"

namespace rental {

MemberCharge chargeMember(store::Amount cost, store::Amount balance, int64_t discountPercent) {
  MemberCharge c;
  c.afterDiscount = cost - cost.mulDiv(discountPercent, 100);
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
  if (days <= periodDays) return s;
  s.lateDays = days - periodDays;
  s.fine = store::Amount::fromRoubles(price).times(s.lateDays);
  s.giveBack = s.giveBack - s.fine;
  return s;
}

}  // namespace rental
