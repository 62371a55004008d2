// Employees in the database. Names are compared as the counter program compares them
// (Russian letters without regard to case), in the program, not by the server's collation.
#include "tools/db_employees.h"

#include <optional>

#include "store/password_hash.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_schema.h"
#include "store/values/text_fold.h"
#include "tools/employees.h"
#include "tools/password_input.h"
#include "tools/setup_error.h"

namespace setup {

using store::pg::Connection;
using store::pg::Result;
using store::pg::Transaction;

namespace {

std::string inQuotes(std::string_view text) { return "«" + std::string(text) + "»"; }

void requireShop(Connection& c) {
  if (!store::pg::holdsShop(c))
    throw SetupError("В базе данных " + inQuotes(c.shown()) + " нет магазина (его создаёт команда init или copy).");
}

struct Found {
  std::string id, name;
};

// The first employee of that name in the table's order, the one sign-in would check; the
// table is locked against other changes until the transaction ends.
std::optional<Found> find(Connection& c, std::string_view name) {
  c.exec("LOCK TABLE rabotniki IN SHARE ROW EXCLUSIVE MODE");
  Result r = c.exec("SELECT id, fam FROM rabotniki WHERE NOT deleted ORDER BY id");
  for (int i = 0; i < r.rows(); ++i) {
    if (store::equalsIgnoreCase(store::trimRight(r.text(i, 1)), name)) return Found{r.text(i, 0), r.text(i, 1)};
  }
  return std::nullopt;
}

std::string missingName(std::string_view name) {
  return "Сотрудника " + inQuotes(name) + " нет в таблице сотрудников.";
}

}  // namespace

void addEmployeeDb(const std::string& uri, std::string_view name, std::string_view password) {
  std::string stored = checkEmployeeName(name);
  checkNewPassword(password);
  Connection c(uri);
  requireShop(c);
  Transaction tx(c);
  if (std::optional<Found> f = find(c, stored)) {
    throw SetupError("Сотрудник " + inQuotes(f->name) +
                     " уже есть; имена сотрудников не должны различаться только регистром букв.");
  }
  c.exec("INSERT INTO rabotniki (fam, parol) VALUES ($1, $2)", {stored, store::hashPassword(password)});
  tx.commit();
}

void setEmployeePasswordDb(const std::string& uri, std::string_view name, std::string_view password) {
  std::string stored = checkEmployeeName(name);
  checkNewPassword(password);
  Connection c(uri);
  requireShop(c);
  Transaction tx(c);
  std::optional<Found> f = find(c, stored);
  if (!f) throw SetupError(missingName(name));
  c.exec("UPDATE rabotniki SET parol = $1 WHERE id = $2", {store::hashPassword(password), f->id});
  tx.commit();
}

void removeEmployeeDb(const std::string& uri, std::string_view name) {
  std::string stored = checkEmployeeName(name);
  Connection c(uri);
  requireShop(c);
  Transaction tx(c);
  std::optional<Found> f = find(c, stored);
  if (!f) throw SetupError(missingName(name));
  // Marked, as in a folder: the next sign-in's pack removes it.
  c.exec("UPDATE rabotniki SET deleted = true WHERE id = $1", {f->id});
  tx.commit();
}

std::vector<std::string> employeeNamesDb(const std::string& uri) {
  Connection c(uri);
  requireShop(c);
  Result r = c.exec("SELECT fam FROM rabotniki WHERE NOT deleted ORDER BY id");
  std::vector<std::string> names;
  for (int i = 0; i < r.rows(); ++i) names.push_back(r.text(i, 0));
  return names;
}

}  // namespace setup
