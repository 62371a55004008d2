// posldate.vip, the date of the last overdue recount: read at every successful sign-in,
// telling whether a recount is due and how many days it covers, and moved on to the
// recount's day once the recount's walk is done.
#pragma once

#include <optional>

#include "journal/day_files.h"
#include "journal/recount_mark.h"
#include "store/values/date.h"

namespace journal {

inline constexpr const char* kRecountDateFile = "posldate.vip";

enum class RecountDate {
  Damaged,     // posldate.vip in neither place: the program must not work
  NothingDue,  // the recount date is today (or, wrongly, later): it has been set to today
  RecountDue,  // one day or more since the last recount, or a recount cut short
};

struct RecountCheck {
  RecountDate outcome;
  int daysSinceRecount = 0;  // today − the recount date; meaningful unless Damaged
  // A recount cut short (pereschet.vip in the hidden folder): it is finished first, with its
  // own day and days, whatever posldate.vip says.
  std::optional<RecountMark> unfinished;
};

// With a recount's note in the hidden folder: RecountDue with the note, nothing read or
// written. Otherwise Damaged, with nothing written, when posldate.vip is in neither place;
// else the recount date is read (the hidden copy wins over the program folder's; a final
// line break and blanks around the date, as an editor or `echo` leaves them, are allowed)
// and the days since it are answered. With less than a day nothing is due and today is
// written to both copies; with a day or more nothing is written: the recount writes its day
// with writeRecountDate() once its walk is done, so a recount cut short is never taken for
// one done.
// Throws JournalError naming the file when a copy cannot be read, when the copy that counts
// holds no valid date (then nothing is written and no recount takes place), when a note is
// damaged, or when a copy cannot be written.
RecountCheck checkRecountDate(const Places& places, const store::Date& today);

// The recount date into both copies: the program folder's first, the hidden one (the copy
// that wins) last. Both are tried; throws JournalError when either failed.
void writeRecountDate(const Places& places, const store::Date& day);

// The date of a posldate.vip as text (the file's bytes converted); nullopt when it holds
// anything but one date with, at most, blanks and line breaks around it.
std::optional<store::Date> parseRecountDate(std::string_view text, int currentYear);

}  // namespace journal
