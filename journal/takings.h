// The takings of past days as the administrator reviews them: each day's takings from line 1
// of its day file in the hidden folder, the day's entries counted by their opening texts, a
// month's days and total, and the totals of the twelve months up to it. Plain functions over
// the day files; the window only shows what they answer.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/values/amount.h"
#include "store/values/date.h"

namespace journal {

// The entries of one day, by the opening texts of the journal.
struct DayCounts {
  int memberIssues = 0;   // "выдача" to a card number
  int depositIssues = 0;  // "выдача" against a deposit ("Залог")
  int returns = 0;        // "возврат"
  int payments = 0;       // "Проплата"
  int newClients = 0;     // "новый клиент" (the client editor writes it for an edit as well)
  bool operator==(const DayCounts&) const = default;
};

// Counts the entries of a journal text (UTF-8, lines separated by CR LF; a bare CR or LF also
// ends a line). Line 1, the takings, is no entry.
DayCounts countEntries(std::string_view journalText);

struct DayTakings {
  store::Date date;
  bool hasFile = false;   // false for a day without a file (a gap) and for a damaged one
  store::Amount takings;  // line 1
  DayCounts counts;
};

struct DamagedDay {
  std::string fileName;   // 05.03.04.vip
  std::string reason;     // the message naming the file and what is wrong with it
};

struct MonthTakings {
  int year = 0, month = 0;
  std::vector<DayTakings> days;  // every day of the month, the 1st first
  store::Amount total;
  int daysWithFile = 0;
  std::vector<DamagedDay> damaged;
};

// The day files of the month from `dayDir`, read only: a file whose line 1 is no amount, that
// holds a byte Windows-1251 leaves undefined, or that cannot be read is skipped and named.
MonthTakings readMonth(const std::filesystem::path& dayDir, int year, int month);

// The month as days already read: the total and the count of days with a file. A total that
// would overflow leaves the day that overflowed it out and names it as damaged.
MonthTakings assembleMonth(int year, int month, std::vector<DayTakings> days, std::vector<DamagedDay> damaged);

// (year, month) of the twelve months that end with the given one, the oldest first.
std::vector<std::pair<int, int>> twelveMonthsTo(int year, int month);
// One month on or back.
std::pair<int, int> shiftMonth(int year, int month, int by);

// "Декабрь 2026"; the short label of the month totals' axis: "дек 26".
std::string monthTitle(int year, int month);
std::string monthLabel(int year, int month);

// The bar's tooltip of a day: its date, takings and counts, or that it has no file.
std::string dayToolTip(const DayTakings& day);

// The month as a table to paste elsewhere: a header line, then one line per day, fields
// separated by tabs, sums as currency text, lines ending in CR LF; a day without a file shows
// "нет файла", then the month's total.
std::string monthTableText(const MonthTakings& month);
// The column headings of the table, in order.
const std::vector<std::string>& tableHeadings();
// One day's cells, in the order of the headings.
std::vector<std::string> dayCells(const DayTakings& day);

// The months already read, kept while a window shows them: moving back and forth reads each
// month's files once.
class TakingsBook {
 public:
  explicit TakingsBook(std::filesystem::path dayDir) : dayDir_(std::move(dayDir)) {}
  const MonthTakings& month(int year, int month);
  // Reads the folder anew at the next question (the window is shown again).
  void forget() {
    months_.clear();
    listed_ = false;
  }

 private:
  std::filesystem::path dayDir_;
  std::map<std::string, std::filesystem::path> folder_;  // its files by name in small letters
  bool listed_ = false;
  std::map<std::pair<int, int>, MonthTakings> months_;
};

}  // namespace journal
