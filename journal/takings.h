// The takings of past days as the administrator reviews them: each day's takings from line 1
// of its day file in the hidden folder, the day's entries counted by their opening texts, a
// month's days and total, and the totals of the twelve months up to it. Plain functions over
// the day files; the window only shows what they answer.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
  // New members: card numbers first named that day, in a "новый клиент" entry. The client
  // editor writes that entry for an edit of a member as well, so the entries alone are no count.
  int newClients = 0;
  DayCounts& operator+=(const DayCounts& other);
  bool operator==(const DayCounts&) const = default;
};

// A card number named by an entry of the journal (an issue, a return, a payment or a new
// client), in the order of the journal; deposits name no card.
struct CardMention {
  std::string card;
  bool newClient = false;  // named by a "новый клиент" entry
  bool operator==(const CardMention&) const = default;
};
std::vector<CardMention> cardMentions(std::string_view journalText);

// The card numbers the day files have named so far, told the days one after another in date
// order: a card is a new member on the day it is first named, when a "новый клиент" entry names
// it first. A member edited later, or one the files knew from an issue or payment before, is not.
class CardsSeen {
 public:
  int newMembers(const std::vector<CardMention>& day);

 private:
  std::set<std::string> seen_;
};

// Counts the entries of a journal text (UTF-8, lines separated by CR LF; a bare CR or LF also
// ends a line). Line 1, the takings, is no entry. New members are counted within this day
// alone (the month reading below counts them against the days before).
DayCounts countEntries(std::string_view journalText);

struct DayTakings {
  store::Date date;
  bool hasFile = false;   // false for a day without a file (a gap) and for a damaged one
  store::Amount takings;  // line 1
  DayCounts counts;
  bool future = false;    // a day after today: nothing to show yet
};

struct DamagedDay {
  std::string fileName;   // 05.03.04.vip
  std::string reason;     // the message naming the file and what is wrong with it
};

struct MonthTakings {
  int year = 0, month = 0;
  std::vector<DayTakings> days;  // every day of the month, the 1st first
  store::Amount total;
  DayCounts counts;  // of the days with a file
  int daysWithFile = 0;
  std::vector<DamagedDay> damaged;
};

// The day files of the month from `dayDir`, read only: a file whose line 1 is no amount, that
// holds a byte Windows-1251 leaves undefined, or that cannot be read is skipped and named. The
// days after `today` are marked to come; new members are counted against every earlier file.
MonthTakings readMonth(const std::filesystem::path& dayDir, int year, int month,
                       std::optional<store::Date> today = std::nullopt);

// The month as days already read: the total, the counts and the count of days with a file. A
// total that would overflow leaves the day that overflowed it out and names it as damaged.
MonthTakings assembleMonth(int year, int month, std::vector<DayTakings> days, std::vector<DamagedDay> damaged);

// Money as the shop reads it: kopecks always, halves to even, thousands apart by a NO-BREAK
// SPACE (U+00A0), so that an amount never breaks over two lines: "1 234,50", "-20,00".
std::string moneyText(const store::Amount& a);
// The same with its sign always written, for a difference: "+1 234,50", "-5,00", "0,00".
std::string signedMoneyText(const store::Amount& a);
// An amount for a spreadsheet: kopecks, a decimal comma, no grouping ("1234,50").
std::string plainMoneyText(const store::Amount& a);

// The average takings of a day with a file; nothing when the month has none.
std::optional<store::Amount> averageDay(const MonthTakings& month);

// The last day of the month that has come by `today`: the whole month when it is over, today's
// day in the running month, 0 for a month to come.
int daysCome(int year, int month, const store::Date& today);

// A month set against an earlier one, day for day: the days 1 to `throughDay` of each (the
// earlier month's days that it has), so that a month still running meets as many days; a
// month whose days have all come meets the whole earlier month.
struct Comparison {
  int year = 0, month = 0;  // the earlier month
  int throughDay = 0;       // its last day taken; the whole month when it is its length
  bool wholeMonth = true;
  store::Amount now, before;
  int daysBefore = 0;       // the earlier month's days with a file among those taken
  std::optional<double> percent;  // (now - before) / before, when before is not 0
};
Comparison compare(const MonthTakings& month, const MonthTakings& earlier, int throughDay);
// With the lead "Месяц назад": "Месяц назад (ноябрь 2026): 12 345,00 руб., разница +1 234,50 руб.
// (+11,1 %)"; for part of a month "Месяц назад (1–2 ноября 2026): ..."; "... нет дневных файлов".
std::string comparisonText(const Comparison& c, std::string_view lead);
// "Средний день: 1 234,50 руб. (дней с файлом: 26)" or "Средний день: нет дневных файлов".
std::string averageText(const MonthTakings& month);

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
// separated by tabs, sums as money text, lines ending in CR LF; a day without a file shows
// "нет файла", a day to come "ещё не наступил"; then the month's totals.
std::string monthTableText(const MonthTakings& month);
// The column headings of the table, in order.
const std::vector<std::string>& tableHeadings();
// One day's cells, in the order of the headings.
std::vector<std::string> dayCells(const DayTakings& day);
// The totals row: "Итого", the month's takings and the sum of each count.
std::vector<std::string> totalCells(const MonthTakings& month);
// The month as a CSV file for LibreOffice: UTF-8 with a byte order mark (which its import
// takes as UTF-8), fields separated by ";", amounts as plain numbers with a decimal comma
// ("1234,50", quoted, so that a comma taken for a separator splits nothing), the rows of the
// table with its totals, then the average day. Lines end in CR LF.
std::string monthCsv(const MonthTakings& month);

// The months already read, kept while a window shows them: moving back and forth reads each
// month's files once.
// The folder is read whole at the first question, every day file once, in date order: the new
// members of a day are the cards no earlier file named.
class TakingsBook {
 public:
  explicit TakingsBook(std::filesystem::path dayDir, std::optional<store::Date> today = std::nullopt)
      : dayDir_(std::move(dayDir)), today_(today) {}
  const MonthTakings& month(int year, int month);
  // Reads the folder anew at the next question (the window is shown again, maybe a day later).
  void forget(std::optional<store::Date> today = std::nullopt) {
    months_.clear();
    days_.clear();
    read_ = false;
    if (today) today_ = today;
  }

 private:
  struct ReadDay {
    std::string fileName;
    std::optional<std::string> damage;  // why the file was skipped
    store::Amount takings;
    DayCounts counts;
  };
  void readFolder(int yearAsked);

  std::filesystem::path dayDir_;
  std::optional<store::Date> today_;
  bool read_ = false;
  std::map<store::Date, ReadDay> days_;
  std::map<std::pair<int, int>, MonthTakings> months_;
};

}  // namespace journal
