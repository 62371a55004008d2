// The overdue charge of a new day: every member holding a cassette past its rental period
// loses one PRICE for each late day not charged by an earlier recount. The debits go to the
// client table in batches, each batch on the disk with one flush of the table, and the walk
// keeps a note of how far it has come (journal::RecountMark) that it can be finished from.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "journal/recount_mark.h"
#include "store/values/date.h"
#include "store/record_store.h"
#include "store/store_error.h"

namespace rental {

struct RecountResult {
  int charged = 0;         // debits posted
  int unknownHolders = 0;  // overdue cassettes whose holder's card matches no client
};

// What one cassette owes on a new day, by the rules every engine's recount shares: a cassette
// held by a member (MESTO neither "склад" nor "залог", exact) with overdueDebit() due costs the
// client whose NOMER equals MESTO (case-insensitive, filter off) that debit.
// - A cassette with a blank VYDANO has no issue date, so it is not overdue: it owes nothing.
// - A card that matches no client, or a blank MESTO, charges nobody: an unknown holder.
struct CassetteDebt {
  enum class Kind { Nothing, Charged, UnknownHolder };
  Kind kind = Kind::Nothing;
  store::Amount debit;  // Charged: what the client owes for this cassette
  uint32_t client = 0;  // Charged: the client's record, current in the client table
};

// The debt of the cassette current in `cassettes` on `day` for `daysSinceRecount` days; the
// holder is looked for in `clients`, shown whole (see showForRecount). Throws StoreError.
CassetteDebt cassetteDebt(const store::Table& cassettes, store::Table& clients, const store::Date& day,
                          int daysSinceRecount);

// The whole table for a recount: open, filter off, no range. The recount must see every
// cassette and find every holder, whatever view a window left.
void showForRecount(store::Table& t);

// Every overdue debit of the shop on `day` for `daysSinceRecount` days, summed per client,
// found without writing anything: what a recount that applies them itself (on a database
// server) charges.
struct OverdueDebits {
  std::vector<std::pair<uint32_t, store::Amount>> byClient;  // client record, sum; by record
  int charged = 0;         // cassettes that cost their holder a debit
  int unknownHolders = 0;  // overdue cassettes whose holder's card matches no client
};
OverdueDebits findOverdueDebits(store::RecordStore& store, const store::Date& day, int daysSinceRecount,
                                const std::function<void(int done, int total)>& progress = {});

// Debits written to the client table between two flushes of it.
inline constexpr size_t kRecountBatch = 16384;

// The walk stopped: a debit or the disk failed. The debits it made before are on the disk and
// noted, unless `debitsInDoubt`: then even that could not be made sure of, and nothing may
// change the clients before the next sign-in finishes the walk from its note.
struct RecountStopped : store::StoreError {
  RecountStopped(const std::string& message, bool inDoubt) : store::StoreError(message), debitsInDoubt(inDoubt) {}
  bool debitsInDoubt;
};

// Walks the cassettes from `mark.next` in file order (filter off, no range; the table's order
// is given back after), each charged as cassetteDebt() finds on `mark.day` for `mark.days`;
// one of an unknown holder is skipped and counted.
// Before each batch of debits goes into the client table, `save` is given the mark with the
// batch (each client's balance once that cassette's debit is made) and must put it on the
// disk; at the end it is given the mark of the walk done. A mark that comes with a batch
// (a walk cut short while its batch was being written) has that batch written first: the
// balances it holds are written as they are, so a batch written twice charges once.
// Writes no journal entry and moves no cash. `progress` hears (done, total) as the cassettes
// are walked. Throws RecountStopped; `mark` then says where the walk stands.
RecountResult walkOverdue(store::RecordStore& store, journal::RecountMark& mark,
                          const std::function<void(const journal::RecountMark&)>& save,
                          const std::function<void(int done, int total)>& progress = {},
                          size_t batch = kRecountBatch);

// The walk of a whole recount that keeps no note: for `daysSinceRecount` days up to `today`.
// Nothing at all happens when daysSinceRecount <= 0.
RecountResult recountOverdue(store::RecordStore& store, const store::Date& today, int daysSinceRecount,
                             const std::function<void(int done, int total)>& progress = {});

}  // namespace rental
