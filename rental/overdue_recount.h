// The overdue charge of a new day: every member holding a cassette past its rental period
// loses one PRICE for each late day not charged by an earlier recount.
#pragma once

#include <functional>

#include "store/date.h"
#include "store/record_store.h"

namespace rental {

struct RecountResult {
  int charged = 0;         // debits posted
  int unknownHolders = 0;  // overdue cassettes whose holder's card matches no client
};

// Walks every cassette (filter off, no range). One held by a member (MESTO neither "склад"
// nor "залог", exact) and issued E days before `today` with E > SROK is O = E − SROK days
// overdue; the client whose NOMER equals MESTO (case-insensitive, filter off) loses
// PRICE (read rounded, halves to even) × min(O, daysSinceRecount), posted at once.
// - Nothing at all happens when daysSinceRecount <= 0.
// - A cassette with a blank VYDANO has no issue date, so it is not overdue: skipped.
// - A card that matches no client, or a blank MESTO, charges nobody: the cassette is skipped
//   and counted.
// Writes no journal entry and moves no cash. `progress` (may be empty) hears (done, total)
// as the cassettes are walked. A StoreError (a post that fails, a balance out of range)
// stops the walk and propagates: each debit posted before it stays, the failed one is
// dropped, and the recount date has already moved on, so it is not resumed.
RecountResult recountOverdue(store::RecordStore& store, const store::Date& today, int daysSinceRecount,
                             const std::function<void(int done, int total)>& progress = {});

}  // namespace rental
