// posldate.vip, the date of the last overdue recount: read and moved on to today at every
// successful sign-in, telling whether a recount is due and how many days it covers.
#pragma once

#include "journal/day_files.h"
#include "store/date.h"

namespace journal {

inline constexpr const char* kRecountDateFile = "posldate.vip";

enum class RecountDate {
  Damaged,     // posldate.vip in neither place: the program must not work
  NothingDue,  // the recount date is today (or, wrongly, later): it has been set to today
  RecountDue,  // one day or more since the last recount: it has been set to today
};

struct RecountCheck {
  RecountDate outcome;
  int daysSinceRecount = 0;  // today − the recount date; meaningful unless Damaged
};

// Damaged, with nothing written, when posldate.vip is in neither place. Otherwise the
// recount date is read (the hidden copy wins over the program folder's), today's short date
// text is written as the whole content of both copies (before any recount, whatever the
// days, so a recount cut short is not repeated and a later sign-in today finds 0), and the
// days since the recount date are answered.
// Throws JournalError naming the file when a copy cannot be read, when the copy that counts
// holds no valid date (then nothing is written and no recount takes place), or when a copy
// cannot be written (both are tried; no recount should follow, since the date that counts
// next time may not have moved).
RecountCheck checkRecountDate(const Places& places, const store::Date& today);

}  // namespace journal
