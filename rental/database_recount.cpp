// The database's recount. No note of the walk is needed: a walk cut short is rolled back by
// the server, never half-charged. The debits are found in the tables' images by the rules the
// dBASE walk uses, then subtracted by the server from the balances it holds, many clients a
// statement, so a payment another counter commits meanwhile is neither lost nor refused.
#include "rental/database_recount.h"

#include <algorithm>
#include <exception>

#include "store/dbf/field_codec.h"
#include "store/pg/pg_schema.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/view/record_fields.h"

namespace rental {

namespace {

std::optional<store::Date> isoDate(const std::string& text) {
  if (text.size() != 10) return std::nullopt;
  return store::parseDbfDate(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
}

// Clients charged by one statement: a bound on the size of its two arrays.
constexpr size_t kClientsAStatement = 20000;

// Every client's balance after its debits still fits BALANS, by the balances the image holds:
// else nothing is sent, and the cashier learns whose card it is. The server refuses it as
// well (its column holds what the field holds), should a payment have moved the balance since.
void checkBalancesFit(const store::Table& clients, const std::vector<std::pair<uint32_t, store::Amount>>& debits) {
  const store::RecordStorage& rows = *clients.storage();
  const int balance = rows.fieldIndex("BALANS");
  const store::FieldInfo& field = rows.fields()[size_t(balance)];
  for (const auto& [record, debit] : debits) {
    const std::string_view bytes = rows.recordBytes(record);
    std::optional<store::Amount> after;
    try {
      after = store::fields::amount(rows, bytes, balance) - debit;
    } catch (const store::StoreError&) {
      // Beyond any amount: it fits no field either.
    }
    if (after && store::codec::formatNumber(field, store::codec::Decimal::fromAmount(*after))) continue;
    throw store::StoreError("Пересчёт базы не записан: баланс клиента с картой «" +
                            store::fields::text(rows, bytes, rows.fieldIndex("NOMER")) +
                            "» после долга за просрочку не помещается в поле BALANS. Вызовите администратора!");
  }
}

// Subtracts each client's summed debits from the balance the server holds, in the open outer
// transaction on `c`. Every client row the image named must still be there: one removed
// meanwhile (another counter's pack) means the debits were found in a view that is gone, and
// the recount is refused whole.
void chargeOnServer(store::pg::Connection& c, const store::Table& clients,
                    const std::vector<std::pair<uint32_t, store::Amount>>& debits) {
  const auto* rows = dynamic_cast<const store::pg::PgStorage*>(clients.storage());
  if (!rows) throw store::StoreError("Таблица клиентов открыта не из базы данных: пересчёт базы невозможен.");
  const std::string table = store::pg::tableName(store::clientTableDef());
  const std::string sql = "WITH charged AS (UPDATE " + table + " SET balans = " + table +
                          ".balans - d.debit FROM unnest($1::bigint[], $2::numeric[]) AS d(id, debit) WHERE " +
                          table + ".id = d.id RETURNING 1) SELECT count(*) FROM charged";
  for (size_t from = 0; from < debits.size(); from += kClientsAStatement) {
    const size_t to = std::min(debits.size(), from + kClientsAStatement);
    std::string ids = "{", sums = "{";
    for (size_t i = from; i < to; ++i) {
      const char* comma = i == from ? "" : ",";
      ids += comma + std::to_string(rows->rowKey(debits[i].first));
      sums += comma + store::pg::numericText(debits[i].second);
    }
    const store::pg::Result r = c.exec(sql, {ids + "}", sums + "}"});
    if (r.text(0, 0) != std::to_string(to - from))
      throw store::StoreError(
          "Пока шёл пересчёт базы, другая касса удалила клиентов, которым он записывал долг. Пересчёт не "
          "записан; он будет проведён при следующем входе в программу.");
  }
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
    // The walk opens both tables first, which takes in what the other counters wrote.
    const OverdueDebits found = findOverdueDebits(store, today, *days, progress);
    checkBalancesFit(store.clients(), found.byClient);
    chargeOnServer(c, store.clients(), found.byClient);
    c.exec("UPDATE recount_date SET day = $1", {store::pg::dateText(today)});
    c.commitOuter();
    store.clients().open();  // the debits' rows as the server now holds them
    return RecountResult{found.charged, found.unknownHolders};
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
