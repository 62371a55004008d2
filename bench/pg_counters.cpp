// Eight counters (or as many as asked) on one database at once, each its own process, and
// the check that no update was lost: every cassette's place against the issues and returns
// the counters report, every member's KASSET against the cassettes marked with the card, and
// the counters' takings against the money the members' balances and the deposits account for.
#include "bench/pg_counters.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "bench/child_run.h"
#include "bench/pg_counter_desk.h"
#include "bench/shop_fixture.h"
#include "journal/day_files.h"
#include "platform/places.h"
#include "rental/desk_rules.h"
#include "store/pg/pg_connection.h"
#include "store/shop_tables.h"
#include "store/values/amount.h"

namespace fs = std::filesystem;

namespace bench {

namespace {

using store::Amount;
using store::pg::Connection;
using store::pg::Result;
using Clock = std::chrono::steady_clock;

// Sums reach here as PostgreSQL's text, hence the '.' whatever the shop uses. An empty or
// unparseable string becomes a zero amount instead of an error.
Amount amountOf(const std::string& text) {
  return Amount::parse(text.empty() ? "0" : text, '.').amount.value_or(Amount());
}

// Falls back to "0" when the query gives a NULL or anything but a single row, so callers can pass
// the answer straight to a number parser.
std::string one(Connection& c, const std::string& sql) {
  Result r = c.exec(sql);
  return r.rows() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : "0";
}

// The cassettes' places (by code) and prices, the members' discounts (by card), and the sums.
struct ShopState {
  // MESTO is either `store::kOnShelf` or the card of whoever holds the cassette, so the same
  // column serves both the shelf list and the KASSET check.
  std::unordered_map<std::string, std::string> mesto;
  std::unordered_map<std::string, int64_t> price, skidka;
  // Order matters here: `writePicks` keeps it, and the desks treat the first `kSharedMembers`
  // cards and `kSharedCassettes` codes as the ones to compete for.
  std::vector<std::string> shelf, cards;  // in the tables' order
  Amount balances;
  long long brali = 0;
  long long kassetOff = 0;  // members whose KASSET is not the count of cassettes on their card
  std::vector<std::string> offMembers;  // the first few of them: "card KASSET held"
};

// Called before the counters start and again after they finish; the checks compare the two
// snapshots. Rows marked deleted are left out of every query, the sums included.
ShopState readShop(Connection& c) {
  ShopState s;
  Result cass = c.exec("SELECT barcode, coalesce(mesto, ''), coalesce(price, 0) FROM cass WHERE NOT deleted ORDER BY id");
  for (int i = 0; i < cass.rows(); ++i) {
    const std::string code = cass.text(i, 0), mesto = cass.text(i, 1);
    s.mesto[code] = mesto;
    s.price[code] = std::stoll(cass.text(i, 2));
    if (mesto == store::kOnShelf) s.shelf.push_back(code);
  }
  Result members = c.exec("SELECT nomer, coalesce(skidka, 0) FROM client WHERE NOT deleted ORDER BY id");
  for (int i = 0; i < members.rows(); ++i) {
    s.skidka[members.text(i, 0)] = std::stoll(members.text(i, 1));
    s.cards.push_back(members.text(i, 0));
  }
  s.balances = amountOf(one(c, "SELECT coalesce(sum(balans), 0) FROM client WHERE NOT deleted"));
  s.brali = std::stoll(one(c, "SELECT coalesce(sum(brali), 0) FROM cass WHERE NOT deleted"));
  // The inner query counts cassettes by MESTO, and joining that to the card number gives what each
  // member holds. The LEFT JOIN keeps members who hold nothing: KASSET 2 with no cassette compares
  // 2 with 0 and is listed, where an inner join would drop the row.
  Result off = c.exec(
      "SELECT c.nomer, coalesce(c.kasset, 0), coalesce(h.n, 0) FROM client c LEFT JOIN (SELECT mesto, count(*) AS n "
      "FROM cass WHERE NOT deleted GROUP BY mesto) h ON h.mesto = c.nomer "
      "WHERE NOT c.deleted AND coalesce(c.kasset, 0) <> coalesce(h.n, 0) ORDER BY c.id");
  s.kassetOff = off.rows();
  // Only five members are spelled out, to keep the notes short; `kassetOff` still has the full
  // count.
  for (int i = 0; i < std::min(off.rows(), 5); ++i)
    s.offMembers.push_back(off.text(i, 0) + " KASSET " + off.text(i, 1) + ", holds " + off.text(i, 2));
  return s;
}

// What one counter said it did.
struct Report {
  // Doubles as the counter's key in `day_file`, and its trailing number seeds the desk's random
  // picks: «Касса 3» gives 3. A different naming scheme would change both.
  std::string name;
  fs::path folder;
  // Mind the opposite orders, which follow the desk's lines: `issued` is holder then code, while
  // `out` and `returned` are code then holder. Both halves are strings, so a swap would compile.
  std::vector<std::pair<std::string, std::string>> issued, out;  // holder and code; code and holder
  std::vector<std::pair<std::string, std::string>> returned;  // code and holder
  size_t refused = 0, unregistered = 0;
  std::vector<std::string> boxes;
  std::string dayFile;
  Amount takings;
  long peakKb = -1;
  bool done = false, succeeded = false;
  std::map<std::string, std::vector<double>> steps;
};

// `getline` yields no field after a final tab, so "dayfile" followed by a tab and nothing else
// gives one field, which `take` then does not accept as a day file line.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string f;
  while (std::getline(in, f, '\t')) out.push_back(f);
  return out;
}

// Files one line of a desk's report under its kind. A line of an unknown kind or with the wrong
// number of fields lands in `boxes` along with the desk's own "box" lines, and any entry there
// fails the run, so a change of format cannot pass unnoticed.
void take(Report& r, const std::string& line) {
  const std::vector<std::string> f = fields(line);
  if (f.empty()) return;
  const std::string& what = f[0];
  if (what == "step" && f.size() == 3) r.steps[f[1]].push_back(std::stod(f[2]));
  else if (what == "issued" && f.size() == 3) r.issued.emplace_back(f[1], f[2]);
  else if (what == "out" && f.size() == 3) r.out.emplace_back(f[1], f[2]);
  else if (what == "returned" && f.size() == 3) r.returned.emplace_back(f[1], f[2]);
  else if (what == "refused") ++r.refused;
  else if (what == "unregistered") ++r.unregistered;
  else if (what == "dayfile" && f.size() == 2) r.dayFile = f[1];
  else if (what == "takings" && f.size() == 2) r.takings = Amount::fromUnits(std::stoll(f[1]));
  else if (what == "memory" && f.size() == 2) r.peakKb = std::stol(f[1]);
  else if (what == "done") r.done = true;
  else r.boxes.push_back(line);
}

// Takes its own copy to sort. The percentiles are plain positions in the sorted list: of 200
// samples p50 is index 100 and p99 is index 198. No samples leaves the figures as `StepTimes`
// starts them.
StepTimes timesOf(std::vector<double> ms) {
  StepTimes t;
  std::sort(ms.begin(), ms.end());
  t.count = ms.size();
  if (ms.empty()) return t;
  t.p50 = ms[ms.size() / 2];
  t.p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  t.max = ms.back();
  return t;
}

// The run's picks: every member, unless each counter gets its own share of them, and the
// cassettes on the shelf.
void writePicks(const fs::path& file, int seconds, const ShopState& s, bool shareMembers) {
  std::ofstream out(file);
  out << "seconds " << seconds << "\n";
  // Without shared members this file has no "m" lines at all; each desk gets its cards from the
  // desk.txt in its own folder.
  if (shareMembers)
    for (const std::string& card : s.cards) out << "m " << card << "\n";
  for (const std::string& code : s.shelf) out << "c " << code << "\n";
}

void writeOwnMembers(const fs::path& file, const ShopState& s, int counter, int counters) {
  std::ofstream out(file);
  // Deals the cards out like a hand: with 8 counters, counter 1 gets indexes 1, 9, 17 and so on.
  // No card goes to two counters, so they compete over cassettes but not over a member's row.
  for (size_t i = size_t(counter); i < s.cards.size(); i += size_t(counters)) out << "m " << s.cards[i] << "\n";
}

// A day file's takings from its bytes; nullopt when it is missing or damaged.
std::optional<Amount> takingsOf(const std::optional<std::string>& bytes, const fs::path& where) {
  if (!bytes) return std::nullopt;
  // A damaged day file makes the parser throw. Catching it here turns that into a failed sum at
  // the end, and the remaining checks still run.
  try {
    return journal::parseDayFile(*bytes, where).takings;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string money(std::optional<Amount> a) { return a ? a->text() : std::string("(none)"); }

}  // namespace

// Runs the counters and then audits the database. The order is fixed: snapshot, folders and picks,
// start the processes, wait until each is ready, create the go file, read the reports, second
// snapshot, comparison. Problems found on the way go into `notes`, and `sumsAgree` is true only if
// every check held.
CounterRunResult runCounters(const std::string& program, const std::string& uri, int counters, int seconds,
                             bool shareMembers) {
  CounterRunResult res;
  Connection db(uri);
  const ShopState before = readShop(db);

  ScratchDir run;
  writePicks(run.path() / kDeskPicks, seconds, before, shareMembers);
  std::vector<Report> reports(static_cast<size_t>(counters));
  std::vector<std::unique_ptr<ChildRun>> children;
  for (int n = 0; n < counters; ++n) {
    Report& r = reports[size_t(n)];
    r.name = "Касса " + std::to_string(n + 1);
    r.folder = run.path() / ("counter" + std::to_string(n + 1));
    fs::create_directories(r.folder);
    if (!shareMembers) writeOwnMembers(r.folder / kDeskPicks, before, n, counters);
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // the process that reads them starts.
    std::ofstream(r.folder / "videoprokat.conf") << "database = " << uri << "\ncounter = " << r.name << "\n";
    // Counter names repeat from run to run. A row left by an earlier one could otherwise be read
    // back at the end as this run's takings.
    db.exec("DELETE FROM day_file WHERE counter = $1", {r.name});
    children.push_back(std::make_unique<ChildRun>());
    if (!children.back()->start(program, {kCounterFlag, r.folder.string()}))
      res.notes.push_back(r.name + " could not be started");
  }
  // Every counter opens its tables first; the work begins for all at once.
  for (size_t n = 0; n < children.size(); ++n) {
    // An empty line is taken as the end of the child's output, so a desk that quits early does not
    // hang the wait. Whatever it printed instead of "ready" is kept as a box and fails the run.
    for (std::string line = children[n]->readLine(); line != "ready"; line = children[n]->readLine()) {
      if (line.empty()) break;
      reports[n].boxes.push_back(line);
    }
  }
  // The desks poll for this file every millisecond and look only at whether it exists. Creating it
  // any earlier would give the first counters a head start without competition.
  std::ofstream(run.path() / kGoFile) << "go\n";
  const auto started = Clock::now();
  // Reading the children one after another does not slow the desks: each collects its lines in
  // memory and prints them only when its time is up, so one blocked on a full pipe has already
  // done its work.
  for (size_t n = 0; n < children.size(); ++n)
    for (std::string line = children[n]->readLine(); !line.empty() && !reports[n].done; line = children[n]->readLine())
      take(reports[n], line);
  res.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  for (size_t n = 0; n < children.size(); ++n) reports[n].succeeded = children[n]->succeeded();

  // The figures.
  std::vector<double> all;
  std::map<std::string, std::vector<double>> kinds;
  for (const Report& r : reports) {
    res.issues += r.issued.size();
    res.returns += r.returned.size();
    res.refused += r.refused;
    res.unregistered += r.unregistered;
    res.peakKb = std::max(res.peakKb, r.peakKb);
    for (const auto& [kind, ms] : r.steps) {
      kinds[kind].insert(kinds[kind].end(), ms.begin(), ms.end());
      // Only these three are desk steps. "issue" spans the whole window, so it already contains
      // the times of "open", "card", "add" and "register"; adding it would count the same
      // milliseconds twice and inflate the throughput.
      if (kind == "add" || kind == "register" || kind == "return") all.insert(all.end(), ms.begin(), ms.end());
    }
  }
  res.all = timesOf(all);
  res.add = timesOf(kinds["add"]);
  res.registration = timesOf(kinds["register"]);
  res.giveBack = timesOf(kinds["return"]);
  res.windowOpened = timesOf(kinds["open"]);
  res.cardEntered = timesOf(kinds["card"]);
  res.wholeIssue = timesOf(kinds["issue"]);

  // The checks.
  const ShopState after = readShop(db);
  bool ok = true;
  for (const Report& r : reports) {
    // Both signs are needed: a desk that fails a step still prints "done" but exits with 1, while
    // one that dies midway never prints it.
    if (!r.done || !r.succeeded) {
      ok = false;
      res.notes.push_back(r.name + " did not finish its run");
    }
    for (const std::string& box : r.boxes) {
      ok = false;
      // The cap holds back only the text, so one repeated fault does not bury the sums below; `ok`
      // is already false by then.
      if (res.notes.size() < 40) res.notes.push_back(r.name + ": " + box);
    }
  }

  // Each cassette issued is back on the shelf unless a counter still has it out, with its
  // holder; every other cassette is where it was.
  std::unordered_map<std::string, std::string> expected = before.mesto;
  size_t outTwice = 0;
  // Issued cassettes go to the shelf first, and the loop over `out` then overrides those still
  // held. A cassette issued, returned and issued again to card 57 thus ends as 57; with the loops
  // swapped it would be expected on the shelf.
  for (const Report& r : reports)
    for (const auto& [holder, code] : r.issued) expected[code] = store::kOnShelf;
  std::unordered_map<std::string, std::string> outAt;
  for (const Report& r : reports)
    for (const auto& [code, holder] : r.out) {
      // `emplace` refuses a code that is already there, which means another report claims the same
      // cassette.
      if (!outAt.emplace(code, r.name).second) ++outTwice;
      expected[code] = holder;
    }
  size_t misplaced = 0;
  std::string firstMisplaced;
  for (const auto& [code, mesto] : after.mesto) {
    auto it = expected.find(code);
    const std::string want = it == expected.end() ? std::string("(a cassette no counter made)") : it->second;
    if (mesto == want) continue;
    if (misplaced++ == 0) firstMisplaced = ", e.g. " + code + " at «" + mesto + "», expected «" + want + "»";
  }
  res.notes.push_back("cassettes whose MESTO disagrees with the counters' issues and returns: " +
                      std::to_string(misplaced) + firstMisplaced + "; out at two counters at once: " +
                      std::to_string(outTwice));
  // The loop above walks only the cassettes present afterwards, so one that vanished shows up only
  // in the comparison of sizes.
  ok = ok && misplaced == 0 && outTwice == 0 && after.mesto.size() == before.mesto.size();

  res.notes.push_back("members whose KASSET is not the cassettes in their hands: " + std::to_string(after.kassetOff) +
                      " (before the run: " + std::to_string(before.kassetOff) + ")");
  // For each of the first members off: how many cassettes the counters issued them and had
  // back, which is what KASSET should have moved by.
  for (const std::string& member : after.offMembers) {
    // `offMembers` entries start with the card and a space, so the text up to the first space is
    // the card. This relies on card numbers having no spaces.
    const std::string card = member.substr(0, member.find(' '));
    size_t issued = 0, back = 0;
    for (const Report& r : reports) {
      for (const auto& [holder, code] : r.issued) issued += holder == card;
      for (const auto& [code, holder] : r.returned) back += holder == card;
    }
    res.notes.push_back("  " + member + "; the counters issued " + std::to_string(issued) + " to the card and had " +
                        std::to_string(back) + " back");
  }
  // Zero is demanded, not merely no increase: a mismatch that was there before the run and is
  // still there fails it too. The earlier count in the note tells the two cases apart.
  ok = ok && after.kassetOff == 0;

  const long long braliGain = after.brali - before.brali;
  res.notes.push_back("BRALI gained " + std::to_string(braliGain) + " for " + std::to_string(res.issues) + " issues");
  // Each issue must raise BRALI by exactly one. Less means one counter overwrote another's
  // increment; more means a refused issue left its mark.
  ok = ok && braliGain == (long long)res.issues;

  // Money: what the till took for a member is the price less the discount, less the credit
  // the balance gave up (or plus the debt it settled); a deposit issue takes the price alone.
  Amount charged;
  for (const Report& r : reports)
    for (const auto& [holder, code] : r.issued) {
      // `at` throws for an unknown code, but desks pick only from the shelf list of the same
      // snapshot, so an issued code has its price here.
      const Amount price = Amount::fromRoubles(before.price.at(code));
      if (holder == store::kDeposit) {
        charged += price;
      } else {
        auto member = before.skidka.find(holder);
        // The balance is passed as zero on purpose: only the discounted price is wanted, since
        // what the balance paid is counted separately as the change in all balances.
        charged += rental::chargeMember(price, Amount(), member == before.skidka.end() ? 0 : member->second).afterDiscount;
      }
    }
  // Example: a discounted price of 90 against a credit of 30 puts 60 in the till and lowers the
  // balance by 30, and 90 + (-30) = 60. A settled debt works the other way, raising both the
  // balance and the till.
  const Amount balanceMoney = after.balances - before.balances;
  const Amount owed = charged + balanceMoney;
  Amount reported;
  std::optional<Amount> programCopies = Amount(), hiddenCopies = Amount(), inDatabase = Amount();
  // One missing or damaged copy empties the sum for good, and later amounts cannot revive it. The
  // note then prints "(none)" instead of a total that looks merely too small.
  const auto add_ = [](std::optional<Amount>& sum, std::optional<Amount> one) {
    if (sum && one) *sum += *one;
    else sum.reset();
  };
  for (const Report& r : reports) {
    reported += r.takings;
    if (r.dayFile.empty()) continue;  // said above: it did not finish
    const fs::path here = journal::placeOf(r.folder, r.dayFile);
    const fs::path hidden = journal::placeOf(platform::hiddenDayDir(r.folder / "C"), r.dayFile);
    add_(programCopies, takingsOf(journal::readIfPresent(here), here));
    add_(hiddenCopies, takingsOf(journal::readIfPresent(hidden), hidden));
    Result row = db.exec("SELECT content FROM day_file WHERE counter = $1 AND name = $2", {r.name, r.dayFile});
    add_(inDatabase, takingsOf(row.rows() == 1 ? std::optional<std::string>(row.bytesAt(0, 0)) : std::nullopt,
                               "day_file " + r.name));
  }
  res.notes.push_back("takings: the counters " + reported.text() + ", their day files " + money(programCopies) +
                      " and hidden copies " + money(hiddenCopies) + ", the database's day files " + money(inDatabase) +
                      "; owed: the issues " + charged.text() + " (less discounts) + the members' balances' change " +
                      balanceMoney.text() + " = " + owed.text());
  // The till totals must match in four places: the counters' memory, their day files, the hidden
  // copies and the database. An empty optional never equals an amount, so an unreadable copy fails
  // here.
  ok = ok && reported == owed && programCopies == owed && hiddenCopies == owed && inDatabase == owed;
  res.sumsAgree = ok;
  return res;
}

void printCounterRun(const CounterRunResult& run, int counters) {
  // Keeps the throughput division below from dividing by zero when no time was measured.
  const double seconds = run.seconds > 0 ? run.seconds : 1;
  std::printf("%d counters: %zu desk steps (%zu issues, %zu returns, %zu cassettes refused as another counter's) in "
              "%.1f s\n",
              counters, run.all.count, run.issues, run.returns, run.refused, seconds);
  if (run.unregistered > 0)
    std::printf("%zu presses of «Зарегистрировать» refused whole (the member changed by another counter meanwhile)\n",
                run.unregistered);
  std::printf("throughput: %.0f desk steps a second\n", double(run.all.count) / seconds);
  const auto line = [](std::string what, const StepTimes& t) {
    size_t letters = 0;  // UTF-8: the bytes that start a letter
    // `printf` pads by bytes, but a Cyrillic letter takes two in UTF-8, so the padding is worked
    // out by hand. Bytes of the form 10xxxxxx continue a letter and are skipped:
    // «Зарегистрировать» counts as 18 and gets 4 spaces to reach 22.
    for (unsigned char c : what) letters += (c & 0xC0) != 0x80;
    what.append(letters < 22 ? 22 - letters : 0, ' ');
    std::printf("  %s %7zu  p50 %7.2f ms  p99 %7.2f ms  max %8.2f ms\n", what.c_str(), t.count, t.p50, t.p99, t.max);
  };
  line("a desk step", run.all);
  line("adding a cassette", run.add);
  line("«Зарегистрировать»", run.registration);
  line("a return", run.giveBack);
  std::printf("  besides the desk's steps:\n");
  line("the issue window up", run.windowOpened);
  line("the card entered", run.cardEntered);
  line("a whole issue", run.wholeIssue);
  if (run.peakKb > 0) std::printf("  the largest counter's memory at its peak: %.0f MB\n", double(run.peakKb) / 1024);
  std::printf("sums afterwards: %s\n", run.sumsAgree ? "agree (no update lost)" : "DISAGREE: an update was lost");
  for (const std::string& note : run.notes) std::printf("  %s\n", note.c_str());
  std::fflush(stdout);
}

}  // namespace bench
