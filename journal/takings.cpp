// Reading the takings of past days and putting them in the forms the window shows.
#include "journal/takings.h"

#include <cstdio>
#include <system_error>

#include "journal/day_files.h"
#include "journal/journal.h"
#include "store/store_error.h"

namespace journal {

namespace fs = std::filesystem;

namespace {

// Builds the month view of past takings: the folder is listed once, each day of the month is
// looked up in that list, its file is parsed and its entries are counted, and assembleMonth() adds
// up the total. Trouble with one day's file becomes a DamagedDay entry, so the rest of the month
// is still shown. The text functions then turn the result into titles, table cells and tooltips.
// TakingsBook keeps the months and the folder listing until forget() is called.
const char* const kMonthNames[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                     "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kMonthShort[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};
// After a day number Russian needs the genitive, as in "5 марта", so the tooltip cannot use
// kMonthNames.
const char* const kGenitive[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                   "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The files of the day folder by their names in small letters (a folder copied from Windows
// may hold 05.03.04.VIP), listed once rather than searched for every day.
std::map<std::string, fs::path> listFolder(const fs::path& dir) {
  std::map<std::string, fs::path> out;
  // With an error code nothing is thrown here: a folder that cannot be opened gives an empty map,
  // and every day then shows as having no file.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string key = lowerAscii(it->path().filename().string());
    auto found = out.find(key);
    // Of names that differ only in case the first in byte order wins, as elsewhere.
    if (found == out.end() || it->path().filename() < found->second.filename()) out[key] = it->path();
  }
  return out;
}

// Every day gets its place in the result, even with a missing or damaged file, so days[d - 1] is
// day d.
MonthTakings readMonthFrom(const std::map<std::string, fs::path>& folder, int year, int month) {
  std::vector<DayTakings> days;
  std::vector<DamagedDay> damaged;
  for (int d = 1; d <= store::Date::daysInMonth(year, month); ++d) {
    DayTakings day{store::Date{year, month, d}, false, {}, {}};
    // The keys of `folder` are in small letters, so the extension must be too.
    const std::string name = day.date.shortText() + ".vip";
    if (auto it = folder.find(name); it != folder.end()) {
      try {
        if (std::optional<std::string> bytes = readIfPresent(it->second)) {
          LoadedDay loaded = parseDayFile(*bytes, it->second);
          // Set only after parseDayFile() has returned: when it throws, the day keeps hasFile
          // false and zero counts, and only the damaged list tells it from a day without a file.
          day.hasFile = true;
          day.takings = loaded.takings;
          day.counts = countEntries(loaded.text);
        }
      } catch (const JournalError& e) {
        damaged.push_back({it->second.filename().string(), e.what()});
      }
    }
    days.push_back(day);
  }
  return assembleMonth(year, month, std::move(days), std::move(damaged));
}

}  // namespace

DayCounts countEntries(std::string_view text) {
  std::vector<std::string_view> lines;
  // The `<=` lets the text after a final break count as one more, empty line; it matches no
  // opening text and so changes no count.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    // CR LF is stepped over as one break. Taken as two, it would put an empty line after "выдача",
    // and the holder on the next line would be missed.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  DayCounts c;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // The tab is part of the match, so a line that merely begins with the word is not counted;
    // "Проплата \t" has a blank before its tab as well.
    if (startsWith(line, "выдача\t")) {
      // The next line names the holder: a card number, or "Залог" for a deposit.
      std::string_view holder = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
      if (holder == "\tЗалог") ++c.depositIssues;
      else ++c.memberIssues;
    } else if (startsWith(line, "возврат\t")) {
      ++c.returns;
    } else if (startsWith(line, "Проплата \t")) {
      ++c.payments;
    } else if (startsWith(line, "новый клиент\t")) {
      ++c.newClients;
    }
  }
  return c;
}

MonthTakings assembleMonth(int year, int month, std::vector<DayTakings> days, std::vector<DamagedDay> damaged) {
  MonthTakings m;
  m.year = year;
  m.month = month;
  m.damaged = std::move(damaged);
  for (DayTakings& day : days) {
    if (day.hasFile) {
      try {
        m.total += day.takings;
        // Comes after the addition, so a day whose takings overflow the total is not counted.
        ++m.daysWithFile;
      } catch (const store::StoreError&) {
        m.damaged.push_back({day.date.shortText() + ".vip", "Дневной файл " + day.date.shortText() +
                                                                ".vip: выручка не укладывается в сумму месяца."});
        // Clearing the day keeps the table in step with the total: its row shows no takings that
        // the sum leaves out.
        day = DayTakings{day.date, false, {}, {}};
      }
    }
  }
  m.days = std::move(days);
  return m;
}

MonthTakings readMonth(const fs::path& dayDir, int year, int month) {
  return readMonthFrom(listFolder(dayDir), year, month);
}

std::pair<int, int> shiftMonth(int year, int month, int by) {
  // Months are counted from year 0 with January as 0, so year ends need no special case: January
  // 2026 less one month is 24312 - 1 = 24311, which gives 2025 and 11 + 1 = 12, December.
  int index = year * 12 + (month - 1) + by;
  return {index / 12, index % 12 + 1};
}

std::vector<std::pair<int, int>> twelveMonthsTo(int year, int month) {
  std::vector<std::pair<int, int>> out;
  // For March 2026 the first pair is April 2025 and the last March 2026 itself.
  for (int back = 11; back >= 0; --back) out.push_back(shiftMonth(year, month, -back));
  return out;
}

std::string monthTitle(int year, int month) { return std::string(kMonthNames[month - 1]) + " " + std::to_string(year); }

std::string monthLabel(int year, int month) {
  char yy[8];
  // Two digits with a leading zero: 2005 gives "05", not "5".
  std::snprintf(yy, sizeof yy, "%02d", year % 100);
  return std::string(kMonthShort[month - 1]) + " " + yy;
}

const std::vector<std::string>& tableHeadings() {
  static const std::vector<std::string> headings = {"Дата",     "Выручка",  "Выдачи клиентам", "Выдачи под залог",
                                                    "Возвраты", "Проплаты", "Новые клиенты"};
  return headings;
}

std::vector<std::string> dayCells(const DayTakings& day) {
  // Seven cells here too, the blank ones holding the places of the counts, so the columns stay
  // under tableHeadings().
  if (!day.hasFile) return {day.date.shortText(), "нет файла", "", "", "", "", ""};
  const DayCounts& c = day.counts;
  return {day.date.shortText(),          day.takings.text(),         std::to_string(c.memberIssues),
          std::to_string(c.depositIssues), std::to_string(c.returns), std::to_string(c.payments),
          std::to_string(c.newClients)};
}

std::string dayToolTip(const DayTakings& day) {
  std::string when = std::to_string(day.date.day) + " " + kGenitive[day.date.month - 1] + " " + std::to_string(day.date.year);
  if (!day.hasFile) return when + ": нет дневного файла";
  const DayCounts& c = day.counts;
  return when + ": " + day.takings.text() + " руб.\n" + "Выдачи клиентам: " + std::to_string(c.memberIssues) +
         "\nВыдачи под залог: " + std::to_string(c.depositIssues) + "\nВозвраты: " + std::to_string(c.returns) +
         "\nПроплаты: " + std::to_string(c.payments) + "\nНовые клиенты: " + std::to_string(c.newClients);
}

std::string monthTableText(const MonthTakings& month) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
    return out + "\r\n";
  };
  std::string text = line(tableHeadings());
  for (const DayTakings& day : month.days) text += line(dayCells(day));
  // The total row has only two cells, its label and the sum; the counts are not totalled.
  return text + line({"Итого", month.total.text()});
}

const MonthTakings& TakingsBook::month(int year, int month) {
  auto key = std::make_pair(year, month);
  auto it = months_.find(key);
  if (it != months_.end()) return it->second;
  // The listing is shared by all months, so a file added later is not found until forget() clears
  // the flag.
  if (!listed_) {
    folder_ = listFolder(dayDir_);
    listed_ = true;
  }
  // The returned reference stays valid while other months are added, as a std::map does not move
  // its elements; forget() ends its life.
  return months_.emplace(key, readMonthFrom(folder_, year, month)).first->second;
}

}  // namespace journal
