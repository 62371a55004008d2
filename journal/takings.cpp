// Reading the takings of past days and putting them in the forms the window shows.
#include "journal/takings.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "journal/day_files.h"
#include "journal/journal.h"
#include "store/store_error.h"

namespace journal {

namespace fs = std::filesystem;

namespace {

// The month tables here are indexed by month − 1, so the month passed in must be 1 to 12.
const char* const kMonthNames[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                     "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
const char* const kMonthShort[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};
// The form that follows a day number, as in "5 марта"; a month named alone takes the forms above
// or kMonthLower.
const char* const kGenitive[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                   "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Only A to Z change; the bytes of other UTF-8 letters stay as they are.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The files of the day folder by their names in small letters (a folder copied from Windows
// may hold 05.03.04.VIP), listed once rather than searched for every day.
std::map<std::string, fs::path> listFolder(const fs::path& dir) {
  std::map<std::string, fs::path> out;
  std::error_code ec;
  // The error code replaces exceptions: a folder that cannot be opened gives an empty map, and a
  // listing that breaks off keeps the names found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string key = lowerAscii(it->path().filename().string());
    auto found = out.find(key);
    // Of names that differ only in case the first in byte order wins, as elsewhere.
    if (found == out.end() || it->path().filename() < found->second.filename()) out[key] = it->path();
  }
  return out;
}

// The lines of a journal text: CR LF, a bare CR or a bare LF ends one.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  // The `<=` lets a text that ends in a break yield one more, empty line: "a\r\n" gives "a" and
  // "", and an empty text gives one empty line. So lines[0], the takings line, always exists.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    // Steps over the LF of a CR LF pair, which would otherwise count as an empty line and part an
    // entry from its holder line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    pos = end + 1;
  }
  return lines;
}

// A non-negative count of ten-thousandths in kopecks, halves to even.
uint64_t kopecks(uint64_t units) {
  // 250 units are 2 kopecks and a half and stay 2; 350 are 3 and a half and become 4.
  uint64_t k = units / 100, rest = units % 100;
  if (rest > 50 || (rest == 50 && k % 2 == 1)) ++k;
  return k;
}

// Sign, roubles grouped by `group` (or not at all when it is empty), a comma and two decimals.
std::string moneyWith(const store::Amount& a, std::string_view group, bool plusSign) {
  int64_t u = a.units();
  // The negation is done unsigned because the lowest int64_t has no positive counterpart.
  uint64_t k = kopecks(u < 0 ? uint64_t(0) - uint64_t(u) : uint64_t(u));
  std::string roubles = std::to_string(k / 100);
  std::string out;
  for (size_t i = 0; i < roubles.size(); ++i) {
    // A separator goes where a multiple of three digits remains: in 1234567 before the 2 and
    // before the 5.
    if (i > 0 && (roubles.size() - i) % 3 == 0) out += group;
    out += roubles[i];
  }
  char cents[4];
  std::snprintf(cents, sizeof cents, "%02u", unsigned(k % 100));
  out += std::string(",") + cents;
  // The sign depends on the rounded value, so −30 units show as "0,00" and not "-0,00".
  if (k != 0 && u < 0) return "-" + out;
  if (k != 0 && plusSign) return "+" + out;
  return out;
}

// Keeps an amount or a percentage from being broken across two lines.
constexpr const char* kNoBreakSpace = "\u00a0";

const char* const kMonthLower[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                     "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

std::string percentText(double p) {
  // Such values round to 0.0; made exactly zero, they print without the sign that "%+.1f" would
  // give them.
  if (p > -0.05 && p < 0.05) p = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, p == 0 ? "%.1f" : "%+.1f", p);
  std::string out(buf);
  for (char& c : out)
    if (c == '.') c = ',';
  return out + kNoBreakSpace + "%";
}

// A CSV field: quoted when it holds the separator, a comma, a quote or a line break.
std::string csvField(const std::string& s) {
  // The comma counts too, so every amount with its decimal comma is quoted and stays one field
  // even for a reader that splits at commas.
  if (s.find_first_of(";,\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string csvLine(const std::vector<std::string>& cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? ";" : "") + csvField(cells[i]);
  return out + "\r\n";
}

// The order must match the headings in tableHeadings() from the third on.
std::vector<std::string> countCells(const DayCounts& c) {
  return {std::to_string(c.memberIssues), std::to_string(c.depositIssues), std::to_string(c.returns),
          std::to_string(c.payments), std::to_string(c.newClients)};
}

std::vector<std::string> rowCells(std::string first, std::string amount, const DayCounts* counts) {
  std::vector<std::string> cells{std::move(first), std::move(amount)};
  if (counts) {
    for (std::string& c : countCells(*counts)) cells.push_back(std::move(c));
  } else {
    // Pads with empty cells, so that a row without counts is as wide as the headings.
    cells.resize(tableHeadings().size());
  }
  return cells;
}

// What a day without takings to show says in the takings column.
const char* absentText(const DayTakings& day) { return day.future ? "ещё не наступил" : "нет файла"; }

}  // namespace

// A count added to DayCounts must be added here too, or the month's totals leave it out.
DayCounts& DayCounts::operator+=(const DayCounts& o) {
  memberIssues += o.memberIssues;
  depositIssues += o.depositIssues;
  returns += o.returns;
  payments += o.payments;
  newClients += o.newClients;
  return *this;
}

std::vector<CardMention> cardMentions(std::string_view text) {
  std::vector<std::string_view> lines = linesOf(text);
  std::vector<CardMention> out;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::string_view line = lines[i];
    bool newClient = startsWith(line, "новый клиент\t");
    if (!newClient && !startsWith(line, "выдача\t") && !startsWith(line, "возврат\t") &&
        !startsWith(line, "Проплата \t"))
      continue;
    // The next line names the holder after a tab: a card number, or the deposit.
    std::string_view holder = lines[i + 1];
    while (!holder.empty() && holder.front() == '\t') holder.remove_prefix(1);
    while (!holder.empty() && (holder.back() == ' ' || holder.back() == '\t')) holder.remove_suffix(1);
    // A deposit has no card, so it must not enter the set of cards seen.
    if (holder.empty() || holder == "Залог" || holder == "залог") continue;
    out.push_back({std::string(holder), newClient});
  }
  return out;
}

// Counts a card only when its first mention ever is a "новый клиент" entry. Days must therefore
// come oldest first: a card issued to on the 3rd and entered as new on the 5th is not counted, and
// neither is a second "новый клиент" for the same card.
int CardsSeen::newMembers(const std::vector<CardMention>& day) {
  int n = 0;
  // The insert stands first in the condition because every mentioned card must be remembered,
  // whatever its entry.
  for (const CardMention& m : day)
    if (seen_.insert(m.card).second && m.newClient) ++n;
  return n;
}

DayCounts countEntries(std::string_view text) {
  std::vector<std::string_view> lines = linesOf(text);
  DayCounts c;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (startsWith(line, "выдача\t")) {
      // The next line names the holder: a card number, or "Залог" for a deposit.
      std::string_view holder = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
      if (holder == "\tЗалог") ++c.depositIssues;
      else ++c.memberIssues;
    } else if (startsWith(line, "возврат\t")) {
      ++c.returns;
    } else if (startsWith(line, "Проплата \t")) {
      ++c.payments;
    }
  }
  // Judged from this text alone; readFolder replaces the number with one that knows the earlier
  // days.
  c.newClients = CardsSeen().newMembers(cardMentions(text));
  return c;
}

// Sums the days that have a file. One whose takings overflow the total is moved to the damaged
// list, and the month is still shown.
MonthTakings assembleMonth(int year, int month, std::vector<DayTakings> days, std::vector<DamagedDay> damaged) {
  MonthTakings m;
  m.year = year;
  m.month = month;
  m.damaged = std::move(damaged);
  for (DayTakings& day : days) {
    if (day.hasFile) {
      try {
        // The amount is added first, since it may throw: the counts and daysWithFile are then
        // still untouched.
        m.total += day.takings;
        m.counts += day.counts;
        ++m.daysWithFile;
      } catch (const store::StoreError&) {
        m.damaged.push_back({day.date.shortText() + ".vip", "Дневной файл " + day.date.shortText() +
                                                                ".vip: выручка не укладывается в сумму месяца."});
        // `day` refers into the vector, so the cleared day is what the table, the chart and
        // compare() get, in step with the total.
        day = DayTakings{day.date, false, {}, {}};
      }
    }
  }
  m.days = std::move(days);
  return m;
}

// For a single month; a book kept by the caller reads the folder once for many. The month is
// copied out because the book ends here.
MonthTakings readMonth(const fs::path& dayDir, int year, int month, std::optional<store::Date> today) {
  TakingsBook book(dayDir, today);
  return book.month(year, month);
}

// The three forms of 12345678 units (1234.5678 roubles): "1 234,57" for display, "+1 234,57" for
// differences, and "1234,57" without grouping for the CSV.
std::string moneyText(const store::Amount& a) { return moneyWith(a, kNoBreakSpace, false); }
std::string signedMoneyText(const store::Amount& a) { return moneyWith(a, kNoBreakSpace, true); }
std::string plainMoneyText(const store::Amount& a) { return moneyWith(a, "", false); }

std::optional<store::Amount> averageDay(const MonthTakings& month) {
  // The divisor is the days that have a file, not the calendar days, so it can be zero.
  if (month.daysWithFile == 0) return std::nullopt;
  return month.total.mulDiv(1, month.daysWithFile);
}

// How many days of the month have come by today: all of a past month, today's day number in the
// current one, 0 in a later one. Year * 12 + month puts December 2024 (24300) right before January
// 2025 (24301).
int daysCome(int year, int month, const store::Date& today) {
  int asked = year * 12 + month, now = today.year * 12 + today.month;
  if (asked < now) return store::Date::daysInMonth(year, month);
  return asked == now ? today.day : 0;
}

// Sets the month's days up to throughDay against the same days of the earlier month, so that a
// month still running is not measured against a whole one.
Comparison compare(const MonthTakings& month, const MonthTakings& earlier, int throughDay) {
  Comparison c;
  // Without this a finished February of 28 days would meet only 28 of January's 31.
  if (throughDay >= int(month.days.size())) throughDay = 31;  // a month over meets the whole earlier month
  c.year = earlier.year;
  c.month = earlier.month;
  int length = int(earlier.days.size());
  c.throughDay = std::min(throughDay, length);
  c.wholeMonth = throughDay >= length;
  for (const DayTakings& d : month.days)
    if (d.hasFile && d.date.day <= throughDay) c.now += d.takings;
  for (const DayTakings& d : earlier.days)
    if (d.hasFile && d.date.day <= throughDay) {
      c.before += d.takings;
      ++c.daysBefore;
    }
  // With nothing to divide by, the percentage stays unset and comparisonText leaves it out.
  if (c.before.units() != 0)
    c.percent = double((c.now - c.before).units()) / double(c.before.units()) * 100.0;
  return c;
}

std::string comparisonText(const Comparison& c, std::string_view lead) {
  // Names the days compared: "март 2024" for a whole month, "1–15 марта 2024" for a part, "1 марта
  // 2024" for a single day.
  std::string when = c.wholeMonth || c.throughDay < 1
                         ? std::string(kMonthLower[c.month - 1]) + " " + std::to_string(c.year)
                         : (c.throughDay == 1 ? std::string("1") : "1–" + std::to_string(c.throughDay)) + " " +
                               kGenitive[c.month - 1] + " " + std::to_string(c.year);
  std::string out = std::string(lead) + " (" + when + "): ";
  // No files at all is told apart from files that add up to zero; only the latter get a
  // difference.
  if (c.daysBefore == 0) return out + "нет дневных файлов";
  out += moneyText(c.before) + " руб., разница " + signedMoneyText(c.now - c.before) + " руб.";
  if (c.percent) out += " (" + percentText(*c.percent) + ")";
  return out;
}

std::string averageText(const MonthTakings& month) {
  std::optional<store::Amount> avg = averageDay(month);
  if (!avg) return "Средний день: нет дневных файлов";
  return "Средний день: " + moneyText(*avg) + " руб. (дней с файлом: " + std::to_string(month.daysWithFile) + ")";
}

std::pair<int, int> shiftMonth(int year, int month, int by) {
  // Months are counted from 0 here, so that the division carries the year: January 2024 less one
  // is 24287, which gives 2023 and month 12.
  int index = year * 12 + (month - 1) + by;
  return {index / 12, index % 12 + 1};
}

// The oldest first, the month asked for last.
std::vector<std::pair<int, int>> twelveMonthsTo(int year, int month) {
  std::vector<std::pair<int, int>> out;
  for (int back = 11; back >= 0; --back) out.push_back(shiftMonth(year, month, -back));
  return out;
}

std::string monthTitle(int year, int month) { return std::string(kMonthNames[month - 1]) + " " + std::to_string(year); }

std::string monthLabel(int year, int month) {
  char yy[8];
  // Two digits with a leading zero: 2005 gives "05".
  std::snprintf(yy, sizeof yy, "%02d", year % 100);
  return std::string(kMonthShort[month - 1]) + " " + yy;
}

// Built once and returned by reference. Its size also sets the width of the rows in rowCells, so a
// new column needs its cell in countCells.
const std::vector<std::string>& tableHeadings() {
  static const std::vector<std::string> headings = {"Дата",     "Выручка",  "Выдачи клиентам", "Выдачи под залог",
                                                    "Возвраты", "Проплаты", "Новые клиенты"};
  return headings;
}

std::vector<std::string> dayCells(const DayTakings& day) {
  if (!day.hasFile) return rowCells(day.date.shortText(), absentText(day), nullptr);
  return rowCells(day.date.shortText(), moneyText(day.takings), &day.counts);
}

std::vector<std::string> totalCells(const MonthTakings& month) {
  return rowCells("Итого", moneyText(month.total), &month.counts);
}

std::string dayToolTip(const DayTakings& day) {
  std::string when = std::to_string(day.date.day) + " " + kGenitive[day.date.month - 1] + " " + std::to_string(day.date.year);
  // A day whose file is damaged has hasFile false as well and reads here as a day without a file;
  // the month's `damaged` list tells about it.
  if (!day.hasFile) return when + (day.future ? ": день ещё не наступил" : ": нет дневного файла");
  const DayCounts& c = day.counts;
  return when + ": " + moneyText(day.takings) + " руб.\n" + "Выдачи клиентам: " + std::to_string(c.memberIssues) +
         "\nВыдачи под залог: " + std::to_string(c.depositIssues) + "\nВозвраты: " + std::to_string(c.returns) +
         "\nПроплаты: " + std::to_string(c.payments) + "\nНовые клиенты: " + std::to_string(c.newClients);
}

// The amounts are grouped with no-break spaces, as in the table on screen; monthCsv writes them
// plain.
std::string monthTableText(const MonthTakings& month) {
  auto line = [](const std::vector<std::string>& cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
    return out + "\r\n";
  };
  std::string text = line(tableHeadings());
  for (const DayTakings& day : month.days) text += line(dayCells(day));
  return text + line(totalCells(month));
}

std::string monthCsv(const MonthTakings& month) {
  // The byte order mark tells a spreadsheet that the file is UTF-8; without it the Cyrillic may be
  // read in another encoding.
  std::string out = "\xEF\xBB\xBF" + csvLine(tableHeadings());
  for (const DayTakings& day : month.days)
    out += csvLine(day.hasFile ? rowCells(day.date.shortText(), plainMoneyText(day.takings), &day.counts)
                               : rowCells(day.date.shortText(), absentText(day), nullptr));
  out += csvLine(rowCells("Итого", plainMoneyText(month.total), &month.counts));
  std::optional<store::Amount> avg = averageDay(month);
  // Without a day file the average is an empty cell, not a zero.
  out += csvLine(rowCells("Средний день", avg ? plainMoneyText(*avg) : std::string(), nullptr));
  return out;
}

// Reads every day file in the folder, not only the month asked for, because whether a client is
// new depends on all the earlier days.
void TakingsBook::readFolder(int yearAsked) {
  // Without today's date, the first year asked for guides the reading of two-digit years for the
  // whole book.
  const int yearNow = today_ ? today_->year : yearAsked;
  // Ordered by date, while the listing is ordered by name with the day first: 01.02.05 precedes
  // 02.01.05 there.
  std::map<store::Date, fs::path> files;
  for (const auto& [name, path] : listFolder(dayDir_)) {
    if (name.size() != 12 || name.substr(8) != ".vip") continue;
    std::optional<store::Date> date = store::parseShortDate(name.substr(0, 8), yearNow);
    // The date must write back to the same name, so another spelling of a date is not taken.
    // posldate.vip also has 12 characters and drops out only because its name is no date.
    if (date && date->shortText() + ".vip" == name) files.emplace(*date, path);
  }
  CardsSeen cards;
  for (const auto& [date, path] : files) {
    ReadDay day{path.filename().string(), std::nullopt, {}, {}};
    try {
      std::optional<std::string> bytes = readIfPresent(path);
      // A file removed since the listing counts as a day without one.
      if (!bytes) continue;
      LoadedDay loaded = parseDayFile(*bytes, path);
      day.takings = loaded.takings;
      day.counts = countEntries(loaded.text);
      // Must run in date order, with one CardsSeen for the whole folder.
      day.counts.newClients = cards.newMembers(cardMentions(loaded.text));
    } catch (const JournalError& e) {
      // One damaged file must not stop the rest: its message is kept with the day, and its takings
      // and counts stay empty.
      day.damage = e.what();
    }
    days_.emplace(date, std::move(day));
  }
  // Set last, so that a reading ended by some other exception is tried again at the next call.
  read_ = true;
}

// Assembled at the first request and then answered from months_. The folder is not read again for
// it, so a day file saved later does not show in a month of this book.
const MonthTakings& TakingsBook::month(int year, int month) {
  auto key = std::make_pair(year, month);
  auto it = months_.find(key);
  if (it != months_.end()) return it->second;
  if (!read_) readFolder(year);
  std::vector<DayTakings> days;
  std::vector<DamagedDay> damaged;
  for (int d = 1; d <= store::Date::daysInMonth(year, month); ++d) {
    DayTakings day{store::Date{year, month, d}, false, {}, {}};
    auto found = days_.find(day.date);
    if (found == days_.end()) {
      // Only a day without a file can be future: one dated after today that has a file is shown
      // and summed like the others.
      day.future = today_ && day.date > *today_;
    } else if (found->second.damage) {
      damaged.push_back({found->second.fileName, *found->second.damage});
    } else {
      day.hasFile = true;
      day.takings = found->second.takings;
      day.counts = found->second.counts;
    }
    days.push_back(day);
  }
  return months_.emplace(key, assembleMonth(year, month, std::move(days), std::move(damaged))).first->second;
}

}  // namespace journal
