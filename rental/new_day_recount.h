// The overdue recount of a sign-in, safe against a crash or a power cut at any moment:
//   1. a note of the walk (pereschet.vip) goes to the hidden folder before the first debit;
//   2. the walk writes its debits batch by batch, each batch noted before it goes into the
//      client table (with each client's balance after it, so writing it twice charges once);
//   3. posldate.vip then takes the recount's day, the program folder's copy first and the
//      hidden one (the copy that wins) last;
//   4. the note is removed.
// Whatever is cut short, the next sign-in finds either no note (nothing charged yet, or the
// day done and dated) or a note to finish from, with the day and days it was begun for.
#pragma once

#include <functional>

#include "journal/day_files.h"
#include "journal/recount_date.h"
#include "rental/overdue_recount.h"

namespace rental {

// Runs the recount the check found due: a walk cut short first, to its end and its own day,
// then, when that day was before `today`, today's recount from it. Nothing when no recount
// is due. Throws JournalError when a note or posldate.vip cannot be written (no debit was
// made, or the next sign-in finishes from the note), and RecountStopped from the walk.
RecountResult runNewDayRecount(store::RecordStore& store, const journal::Places& places, const store::Date& today,
                               const journal::RecountCheck& check,
                               const std::function<void(int done, int total)>& progress = {},
                               size_t batch = kRecountBatch);

}  // namespace rental
