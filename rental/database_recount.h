// The new day's recount of a shop on a database: once a day for the whole shop, whichever
// counter signs in first. The recount date is the database's; its row is locked while the
// recount runs, so a second counter signing in meanwhile waits and then finds the day done.
// The debits and the new recount date are one transaction: all of them or none.
#pragma once

#include <functional>
#include <optional>

#include "rental/overdue_recount.h"
#include "store/pg/pg_connection.h"

namespace rental {

// The days since the database's recount date (0 or less: nothing due); nullopt when the
// database holds no recount date (the shop is damaged). Throws StoreError.
std::optional<int> databaseDaysSinceRecount(store::pg::Connection& c, const store::Date& today);

// Takes the recount date's row (waiting while another counter recounts), and when it is still
// before `today`, finds the overdue debits in the tables' images as the dBASE walk does, has
// the server subtract them from the balances it holds (the client table's rows, over `c`),
// and sets the date to today, committing both together. Answers nothing when another counter
// did the day's recount meanwhile. On any failure everything of it is rolled back (the client
// table shows the database's records again at its next look) and the error thrown: the next
// sign-in recounts the day whole.
std::optional<RecountResult> runDatabaseRecount(store::RecordStore& store, store::pg::Connection& c,
                                                const store::Date& today,
                                                const std::function<void(int done, int total)>& progress = {});

}  // namespace rental
