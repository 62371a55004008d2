// The demo's past days, made up with a fixed seed from the demo's own card numbers and
// cassette codes, written in the journal's own words.
#include "tools/demo_days.h"

#include <cstdio>
#include <set>
#include <string>
#include <system_error>

#include "journal/day_files.h"
#include "journal/journal.h"
#include "journal/takings.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/shop_tables.h"
#include "tools/demo_random.h"
#include "tools/demo_shop.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

// All draws come from one sequence begun here, so adding, removing or reordering a single draw
// changes everything made up after it. The weekday also decides how many draws a day takes, so the
// same journals come out again only for the same current date.
constexpr uint64_t kDaysSeed = 2004;

std::string card(DemoRandom& rnd) { return std::to_string(1001 + rnd.below(kDemoMembers)); }

std::string code(DemoRandom& rnd) {
  // Padded with zeros to six digits: 42 becomes "000042".
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", 1 + rnd.below(kDemoCassettes));
  return buf;
}

std::string rub(const store::Amount& a) { return a.text() + " руб."; }

// A "новый клиент" entry: for an even card drawn, the registration of the first member the
// demo's day files have not named yet (when one is left); otherwise an edit of the card drawn.
// The draw is the same either way, so the days do not shift.
std::string clientSaved(DemoRandom& rnd, std::set<std::string>& named) {
  std::string drawn = card(rnd);
  if ((drawn.back() - '0') % 2 == 0)
    for (int n = 0; n < kDemoMembers; ++n)
      if (std::string c = std::to_string(1001 + n); !named.count(c)) {
        named.insert(c);
        return c;
      }
  return drawn;
}

// One working day's journal, line 1 its takings. `named`: the cards the days written before
// have named; the day's own registrations join it.
std::string dayJournal(DemoRandom& rnd, const store::Date& day, std::set<std::string> named) {
  journal::Journal j;
  store::Amount takings;
  int minute = 10 * 60 + rnd.between(0, 20);
  auto time = [&] { return store::longTimeText(minute / 60, minute % 60, rnd.below(60)); };
  const bool busy = (day.julianDay() % 7) >= 4;  // Friday to Sunday
  const char* cashier = rnd.chance(70) ? kDemoCashier : store::kAdministrator;
  j.addEntry(std::string("\r\nвошел ") + cashier + "\t" + day.shortText() + "\t\t" + time() + "\r\n");
  const int events = busy ? rnd.between(18, 30) : rnd.between(8, 18);
  for (int e = 0; e < events && minute < 21 * 60; ++e) {
    minute += rnd.between(5, 660 / events);
    int kind = rnd.below(100);
    if (kind < 45 || kind >= 97) {  // an issue, to a member or against a deposit
      bool deposit = kind >= 97 || rnd.chance(12);
      j.addEntry("\r\nвыдача\t" + time());
      j.addEntry(deposit ? std::string("\tЗалог") : "\t" + card(rnd));
      store::Amount price;
      for (int n = rnd.between(1, 3); n > 0; --n) {
        j.addEntry("\t\t" + code(rnd));
        price += store::Amount::fromRoubles(10 + 5 * rnd.below(5));
      }
      if (!deposit) {
        // The member's discount, and sometimes a credit that covers part of it.
        price = price.mulDiv(100 - 5 * rnd.below(3), 100);
        if (rnd.chance(15)) price = store::Amount();
      }
      takings += price;
      j.addEntry("\t\tоплачено " + rub(price));
    } else if (kind < 85) {
      bool deposit = rnd.chance(12);
      std::string c = code(rnd);
      j.addEntry("\r\nвозврат\t" + time());
      j.addEntry(deposit ? std::string("\t") + store::kDeposit : "\t" + card(rnd));
      j.addEntry("\t\t" + c);
      if (deposit && rnd.chance(40)) {
        store::Amount fine = store::Amount::fromRoubles(15 * rnd.between(1, 3));
        takings += fine;
        j.addEntry("\r\nдолг за просрочку\t" + time());
        j.addEntry("\t" + c);
        j.addEntry("\t\t" + rub(fine));
      }
    } else if (kind < 93) {
      store::Amount paid = store::Amount::fromRoubles(50 * rnd.between(1, 6));
      takings += paid;
      j.addEntry("\r\nПроплата \t" + time());
      j.addEntry("\t" + card(rnd));
      j.addEntry("\t\t\t" + rub(paid));
    } else {
      std::string when = time();
      j.addEntry("\r\nновый клиент\t" + when + "\r\n\t" + clientSaved(rnd, named));
    }
  }
  j.setTakings(takings);
  return j.text();
}

bool hasFile(const fs::path& dir, const std::string& name) {
  // With an error code, a failed look-up counts as no file instead of throwing.
  std::error_code ec;
  return fs::exists(platform::findNoCase(dir, name), ec);
}

}  // namespace

std::vector<fs::path> writeDemoDays(const fs::path& programDir, const fs::path& hiddenDir, const platform::Clock& clock) {
  platform::DateTime now = clock.now();
  const store::Date today{now.year, now.month, now.day};
  DemoRandom rnd(kDaysSeed);
  std::set<std::string> named;  // the cards the days written so far name
  std::vector<fs::path> written;
  try {
    for (int back = kDemoDays; back >= 1; --back) {
      store::Date day = today.addDays(-back);
      std::string text = dayJournal(rnd, day, named);  // drawn for every day, so the days do not shift
      if (day.julianDay() % 7 == 0) continue;  // closed on Mondays
      for (const journal::CardMention& m : journal::cardMentions(text)) named.insert(m.card);
      std::string name = day.shortText() + ".vip";
      std::string bytes = *platform::utf8ToCp1251(text);
      for (const fs::path& dir : {programDir, hiddenDir}) {
        if (dir.empty() || hasFile(dir, name)) continue;
        journal::writeHiddenFile(dir / name, bytes);
        written.push_back(dir / name);
      }
    }
  } catch (...) {
    std::error_code ec;
    for (const fs::path& f : written) fs::remove(f, ec);
    throw;
  }
  return written;
}

}  // namespace setup
