// The database's recount. No note of the walk is needed: a walk cut short is rolled back by
// the server, never half-charged.
#include "rental/database_recount.h"

#include <exception>

#include "store/store_error.h"

namespace rental {

namespace {

std::optional<store::Date> isoDate(const std::string& text) {
  if (text.size() != 10) return std::nullopt;
  return store::parseDbfDate(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
}

std::string isoText(const store::Date& d) {
  const std::string ymd = d.dbfText();
  return ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2);
}

std::optional<int> daysIn(const store::pg::Result& r, const store::Date& today) {
  if (r.rows() != 1) return std::nullopt;
  std::optional<store::Date> day = isoDate(r.text(0, 0));
  if (!day) return std::nullopt;
  return int(today.julianDay() - day->julianDay());
}

}  // namespace

std::optional<int> databaseDaysSinceRecount(store::pg::Connection& c, const store::Date& today) {
  return daysIn(c.exec("SELECT day FROM recount_date"), today);
}

std::optional<RecountResult> runDatabaseRecount(store::RecordStore& store, store::pg::Connection& c,
                                                const store::Date& today,
                                                const std::function<void(int done, int total)>& progress) {
  c.beginOuter();
  try {
    // Waits here while another counter's recount holds the row.
    std::optional<int> days = daysIn(c.exec("SELECT day FROM recount_date FOR UPDATE"), today);
    if (!days) throw store::StoreError("В базе данных нет даты пересчёта: вызовите администратора.");
    if (*days <= 0) {
      c.commitOuter();
      return std::nullopt;
    }
    // What the other counters wrote (their payments) is taken in before the debits are made.
    store.clients().open();
    store.cassettes().open();
    RecountResult result = recountOverdue(store, today, *days, progress);
    c.exec("UPDATE recount_date SET day = $1", {isoText(today)});
    c.commitOuter();
    store.clients().open();  // the debits' rows as the server now holds them
    return result;
  } catch (...) {
    c.rollbackOuter();
    try {
      store.clients().open();  // the debits rolled back leave the image: it is read afresh
    } catch (const std::exception&) {
      // The next look at the table reads it afresh.
    }
    throw;
  }
}

}  // namespace rental
