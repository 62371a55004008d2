// The recount of a new day with its note in the hidden folder.
#include "rental/new_day_recount.h"

namespace rental {

RecountResult runNewDayRecount(store::RecordStore& store, const journal::Places& places, const store::Date& today,
                               const journal::RecountCheck& check,
                               const std::function<void(int done, int total)>& progress, size_t batch) {
  RecountResult result;
  if (check.outcome != journal::RecountDate::RecountDue) return result;
  std::optional<journal::RecountMark> mark = check.unfinished;
  auto begin = [&](int days) {
    mark = journal::RecountMark{};
    mark->day = today;
    mark->days = days;
    journal::saveRecountMark(places, *mark);
  };
  if (!mark) begin(check.daysSinceRecount);
  for (;;) {
    RecountResult walked =
        walkOverdue(store, *mark, [&](const journal::RecountMark& m) { journal::saveRecountMark(places, m); }, progress,
                    batch);
    result.charged += walked.charged;
    result.unknownHolders += walked.unknownHolders;
    journal::writeRecountDate(places, mark->day);
    journal::removeRecountMark(places);
    if (!(mark->day < today)) return result;
    // The walk finished was begun on an earlier day: the days since are today's recount.
    begin(int(today.julianDay() - mark->day.julianDay()));
  }
}

}  // namespace rental
