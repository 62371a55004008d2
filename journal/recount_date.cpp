// The recount-date check of a successful sign-in.
#include "journal/recount_date.h"

#include "platform/code_page.h"
#include "platform/files.h"

namespace journal {

// Decides at sign-in whether the overdue recount must run: a note of an unfinished recount decides
// first, otherwise the date file is read and its distance from today is answered. The date is
// written here only when nothing is due. parseRecountDate() trims blanks at both ends before
// parsing, so "21.12.26\r\n" reads as 21.12.26, while blank text gives nullopt.
std::optional<store::Date> parseRecountDate(std::string_view text, int currentYear) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  return store::parseShortDate(text, currentYear);
}

RecountCheck checkRecountDate(const Places& places, const store::Date& today) {
  // The braces are evaluated left to right, so mark->days is read before the note is moved away.
  if (std::optional<RecountMark> mark = readRecountMark(places, today.year))
    return {RecountDate::RecountDue, mark->days, std::move(mark)};

  // Both copies are read, the program folder's first, and the hidden one wins when both
  // exist.
  std::filesystem::path file = placeOf(places.programDir, kRecountDateFile);
  std::optional<std::string> bytes = readIfPresent(file);
  const std::filesystem::path hidden = placeOf(places.hiddenDir, kRecountDateFile);
  if (std::optional<std::string> hiddenBytes = readIfPresent(hidden)) {
    // The name moves with the bytes, so the error below names the copy that was judged.
    file = hidden;
    bytes = std::move(hiddenBytes);
  }
  if (!bytes) return {RecountDate::Damaged, 0, std::nullopt};

  const std::string text = platform::cp1251ToUtf8(*bytes);
  const std::optional<store::Date> recountDate = parseRecountDate(text, today.year);
  if (!recountDate)
    throw JournalError("Файл «" + file.string() + "» повреждён: в нём должна стоять дата "
                           "последнего пересчёта (дд.мм.гг), а стоит «" + text +
                           "». Пересчёт не проведён. Вызовите администратора!",
                       file);

  // From 20.12.26 to 21.12.26 is 1, so due; a later stored date gives a negative number and is
  // brought back to today.
  const int days = int(today.julianDay() - recountDate->julianDay());
  if (days >= 1) return {RecountDate::RecountDue, days, std::nullopt};
  writeRecountDate(places, today);
  return {RecountDate::NothingDue, days, std::nullopt};
}

void writeRecountDate(const Places& places, const store::Date& day) {
  writeBothPlaces(places, kRecountDateFile, day.shortText());
}

}  // namespace journal
