// Eight counters (or as many as asked) on one database at once, and the check that no update
// was lost: the members' cassettes on hand against the cassettes marked with their cards, their
// SUMMNAKOP against the takings, the cassettes' BRALI against the issues.
#include "bench/pg_counters.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>

#include "store/pg/pg_connection.h"
#include "store/store_error.h"

namespace bench {

namespace {

using store::pg::Connection;
using store::pg::Result;
using Clock = std::chrono::steady_clock;

// A row read changed since by another counter: the step is read anew and done again.
struct ChangedElsewhere {};

struct Member {
  std::string id, nomer;
};

struct Tally {
  size_t issues = 0, returns = 0, refused = 0, rereads = 0;
  long long priceCents = 0;  // the PRICE of every issue committed, in kopecks
  std::vector<double> stepsMs;
};

long long cents(const std::string& price) {
  if (price.empty()) return 0;
  return std::llround(std::stod(price) * 100);
}

// The member's row read, KASSET moved by `by` and SUMMNAKOP by `addCents`, written over the
// version read.
void moveMember(Connection& c, const Member& m, int by, long long addCents) {
  Result r = c.exec("SELECT xmin::text, coalesce(kasset, 0), coalesce(summnakop, 0) FROM client WHERE id = $1", {m.id});
  const int kasset = std::stoi(r.text(0, 1));
  const long double summ = std::stold(r.text(0, 2)) + (long double)addCents / 100;
  char text[64];
  std::snprintf(text, sizeof text, "%.4Lf", summ);
  Result w = c.exec(
      "UPDATE client SET kasset = $1, summnakop = $2 WHERE id = $3 AND xmin::text = $4 RETURNING 1",
      {std::to_string(kasset + by), std::string(text), m.id, r.text(0, 0)});
  if (w.rows() != 1) throw ChangedElsewhere{};
}

// One issue: false when another counter had the cassette first.
bool issue(Connection& c, const std::string& cassette, const Member& m, const std::string& counter, Tally& t) {
  for (;;) {
    store::pg::Transaction tx(c);
    Result r = c.exec("SELECT xmin::text, mesto, coalesce(price, 0), coalesce(brali, 0) FROM cass WHERE id = $1",
                      {cassette});
    if (r.text(0, 1) != "склад") return false;
    Result w = c.exec(
        "UPDATE cass SET mesto = $1, vydano = DATE '2004-03-15', brali = $2 WHERE id = $3 AND xmin::text = $4 "
        "RETURNING 1",
        {m.nomer, std::to_string(std::stoi(r.text(0, 3)) + 1), cassette, r.text(0, 0)});
    if (w.rows() != 1) return false;  // taken by another counter meanwhile
    const long long price = cents(r.text(0, 2));
    try {
      moveMember(c, m, +1, price);
    } catch (const ChangedElsewhere&) {
      ++t.rereads;
      continue;
    }
    char amount[32];
    std::snprintf(amount, sizeof amount, "%lld.%02lld", price / 100, price % 100);
    c.exec("INSERT INTO bench_takings (counter, amount) VALUES ($1, $2)", {counter, std::string(amount)});
    tx.commit();
    t.priceCents += price;
    return true;
  }
}

void giveBack(Connection& c, const std::string& cassette, const Member& m, Tally& t) {
  for (;;) {
    store::pg::Transaction tx(c);
    Result r = c.exec("SELECT xmin::text FROM cass WHERE id = $1", {cassette});
    Result w = c.exec("UPDATE cass SET mesto = 'склад' WHERE id = $1 AND xmin::text = $2 RETURNING 1",
                      {cassette, r.text(0, 0)});
    if (w.rows() != 1) throw store::StoreError("a cassette this counter holds out was changed by another");
    try {
      moveMember(c, m, -1, 0);
    } catch (const ChangedElsewhere&) {
      ++t.rereads;
      continue;
    }
    tx.commit();
    return;
  }
}

std::string one(Connection& c, const std::string& sql, const std::vector<store::pg::Param>& params = {}) {
  Result r = c.exec(sql, params);
  return r.rows() == 1 && !r.isNull(0, 0) ? r.text(0, 0) : "0";
}

const char* kHeldByCard =
    "SELECT c.id, c.nomer, coalesce(c.kasset, 0) AS kasset, coalesce(h.n, 0) AS held FROM client c LEFT JOIN "
    "(SELECT mesto, count(*) AS n FROM cass WHERE NOT deleted GROUP BY mesto) h ON h.mesto = c.nomer";

}  // namespace

CounterRunResult runCounters(const std::string& uri, int counters, int seconds) {
  Connection main(uri);
  main.exec("DROP TABLE IF EXISTS bench_takings, bench_before");
  main.exec("CREATE TABLE bench_takings (counter text NOT NULL, amount numeric(16, 4) NOT NULL)");
  main.exec(std::string("CREATE TABLE bench_before AS ") + kHeldByCard);
  const std::string summBefore = one(main, "SELECT sum(summnakop) FROM client");
  const std::string braliBefore = one(main, "SELECT sum(brali) FROM cass");

  std::vector<std::string> shelf;
  {
    Result r = main.exec("SELECT id FROM cass WHERE mesto = 'склад' AND NOT deleted ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) shelf.push_back(r.text(i, 0));
  }
  std::vector<Member> members;
  {
    Result r = main.exec("SELECT id, nomer FROM client WHERE NOT deleted ORDER BY id");
    for (int i = 0; i < r.rows(); ++i) members.push_back({r.text(i, 0), r.text(i, 1)});
  }

  std::vector<Tally> tallies(static_cast<size_t>(counters));
  std::atomic<bool> failed{false};
  std::mutex failMutex;
  std::string failure;
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int n = 0; n < counters; ++n) {
    threads.emplace_back([&, n] {
      Tally& t = tallies[size_t(n)];
      try {
        Connection c(uri);
        std::mt19937_64 rng(uint64_t(n) * 7919 + 1);
        const std::string counter = "Касса " + std::to_string(n + 1);
        std::vector<std::pair<std::string, size_t>> out;  // cassette, member index
        while (Clock::now() < deadline) {
          const auto started = Clock::now();
          if (out.empty() || rng() % 2 == 0) {
            const std::string& cassette = shelf[rng() % shelf.size()];
            const size_t member = rng() % 4 == 0 ? rng() % 16 : rng() % members.size();
            if (issue(c, cassette, members[member], counter, t)) {
              ++t.issues;
              out.emplace_back(cassette, member);
            } else {
              ++t.refused;
            }
          } else {
            const size_t pick = rng() % out.size();
            giveBack(c, out[pick].first, members[out[pick].second], t);
            out.erase(out.begin() + long(pick));
            ++t.returns;
          }
          t.stepsMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        }
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> lock(failMutex);
        failed = true;
        failure = e.what();
      }
    });
  }
  for (std::thread& th : threads) th.join();

  CounterRunResult res;
  std::vector<double> all;
  long long priceCents = 0;
  for (const Tally& t : tallies) {
    res.issues += t.issues;
    res.returns += t.returns;
    res.refused += t.refused;
    res.rereads += t.rereads;
    priceCents += t.priceCents;
    all.insert(all.end(), t.stepsMs.begin(), t.stepsMs.end());
  }
  res.steps = all.size();
  std::sort(all.begin(), all.end());
  if (!all.empty()) {
    res.p50 = all[all.size() / 2];
    res.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    res.max = all.back();
  }
  if (failed) res.sumNotes.push_back("a counter stopped: " + failure);

  // Every member's KASSET moved exactly as the cassettes marked with the card did.
  const std::string mismatched = one(main,
                                     std::string("SELECT count(*) FROM bench_before b JOIN (") + kHeldByCard +
                                         ") a ON a.id = b.id WHERE a.kasset - b.kasset <> a.held - b.held");
  const std::string summGain =
      one(main, "SELECT (SELECT sum(summnakop) FROM client) - $1::numeric", {summBefore});
  const std::string takings = one(main, "SELECT coalesce(sum(amount), 0) FROM bench_takings");
  const std::string braliGain = one(main, "SELECT (SELECT sum(brali) FROM cass) - $1::numeric", {braliBefore});
  const bool summOk = cents(summGain) == priceCents && cents(takings) == priceCents;
  const bool braliOk = std::stoll(braliGain) == (long long)res.issues;
  res.sumNotes.push_back("members whose KASSET does not match the cassettes on their card: " + mismatched);
  res.sumNotes.push_back("SUMMNAKOP gained " + summGain + ", takings " + takings + ", issues' prices " +
                         std::to_string(priceCents / 100) + "." + std::to_string(priceCents % 100 / 10) +
                         std::to_string(priceCents % 10));
  res.sumNotes.push_back("BRALI gained " + braliGain + " for " + std::to_string(res.issues) + " issues");
  res.sumNotes.push_back("rows read anew after another counter's change: " + std::to_string(res.rereads));
  res.sumsAgree = !failed && mismatched == "0" && summOk && braliOk;
  main.exec("DROP TABLE bench_before");
  return res;
}

}  // namespace bench
