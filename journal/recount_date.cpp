// The recount-date check of a successful sign-in.
#include "journal/recount_date.h"

#include "platform/code_page.h"
#include "platform/files.h"

namespace journal {

RecountCheck checkRecountDate(const Places& places, const store::Date& today) {
  // Both copies are read, the program folder's first, and the hidden one wins when both
  // exist.
  std::filesystem::path file = placeOf(places.programDir, kRecountDateFile);
  std::optional<std::string> bytes = readIfPresent(file);
  const std::filesystem::path hidden = placeOf(places.hiddenDir, kRecountDateFile);
  if (std::optional<std::string> hiddenBytes = readIfPresent(hidden)) {
    file = hidden;
    bytes = std::move(hiddenBytes);
  }
  if (!bytes) return {RecountDate::Damaged, 0};

  const std::string text = platform::cp1251ToUtf8(*bytes);
  const std::optional<store::Date> recountDate = store::parseShortDate(text, today.year);
  if (!recountDate)
    throw JournalError("Файл «" + file.string() + "» повреждён: в нём должна стоять дата "
                           "последнего пересчёта (дд.мм.гг), а стоит «" + text +
                           "». Пересчёт не проведён. Вызовите администратора!",
                       file);

  const int days = int(today.julianDay() - recountDate->julianDay());
  writeBothPlaces(places, kRecountDateFile, today.shortText());
  return {days >= 1 ? RecountDate::RecountDue : RecountDate::NothingDue, days};
}

}  // namespace journal
