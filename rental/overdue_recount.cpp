// The new-day overdue recount over the cassette and client tables.
#include "rental/overdue_recount.h"

#include <algorithm>

#include "store/shop_tables.h"
#include "store/store_error.h"

namespace rental {
namespace {

// The whole table in its current order: the recount must see every cassette and find
// every holder, whatever view a window left.
void showAll(store::Table& t) {
  t.open();
  t.setFiltered(false);
  t.cancelRange();
}

// Posts the debit on the current client; a post that fails leaves no half-made edit in the
// shared view for a later window to post unasked.
void debit(store::Table& clients, store::Amount amount) {
  clients.edit();
  try {
    clients.setAmount("BALANS", clients.amount("BALANS") - amount);
    clients.post();
  } catch (...) {
    clients.cancel();
    throw;
  }
}

}  // namespace

RecountResult recountOverdue(store::RecordStore& store, const store::Date& today, int daysSinceRecount,
                             const std::function<void(int done, int total)>& progress) {
  RecountResult result;
  if (daysSinceRecount <= 0) return result;

  store::Table& cassettes = store.cassettes();
  store::Table& clients = store.clients();
  showAll(cassettes);
  showAll(clients);

  const store::Amount daysDue = store::Amount::fromRoubles(daysSinceRecount);
  const int total = cassettes.recordCount();
  int done = 0;
  if (progress) progress(0, total);
  for (cassettes.first(); !cassettes.eof(); cassettes.next()) {
    const std::string holder = cassettes.text("MESTO");
    const std::optional<store::Date> issued = cassettes.date("VYDANO");
    if (holder != store::kOnShelf && holder != store::kDeposit && issued) {
      // Days and SROK compared as amounts: a table from elsewhere may hold a period in
      // fractions of a day.
      const store::Amount elapsed = store::Amount::fromRoubles(today.julianDay() - issued->julianDay());
      const store::Amount period = cassettes.amount("SROK");
      if (elapsed > period) {
        // A blank place is no card number: it must not find a client whose card is blank.
        if (!holder.empty() &&
            clients.locate("NOMER", holder, {.caseInsensitive = true, .partialKey = false})) {
          const store::Amount lateDays = std::min(elapsed - period, daysDue);
          const store::Amount price = store::Amount::fromRoubles(cassettes.integer("PRICE"));
          debit(clients, price.mulDiv(lateDays.units(), store::Amount::kScale));
          ++result.charged;
        } else {
          ++result.unknownHolders;
        }
      }
    }
    if (progress) progress(++done, total);
  }
  return result;
}

}  // namespace rental
