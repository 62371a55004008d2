// The shop's schema. Table and column names come only from the program's own table
// definitions, never from outside, so they are the one thing written into the SQL text.
#include "store/pg/pg_schema.h"

#include <algorithm>
#include <cctype>

#include "store/shop_tables.h"
#include "store/store_error.h"

namespace store::pg {

std::string tableName(const TableDef& def) {
  std::string name = def.fileName.substr(0, def.fileName.find('.'));
  for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return name;
}

std::string dateText(const Date& d) {
  const std::string ymd = d.dbfText();
  return ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2);
}

std::string numericText(const Amount& a) {
  std::string t = a.text();
  std::replace(t.begin(), t.end(), ',', '.');
  return t;
}

namespace {

// The digits a numeric field holds: its width less the decimal point.
int numericDigits(const FieldDef& f) { return std::max(1, f.width - (f.decimals > 0 ? 1 : 0)); }

}  // namespace

std::string columnType(const FieldDef& f) {
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float:
      return "numeric(" + std::to_string(numericDigits(f)) + ", " + std::to_string(std::min(f.decimals, numericDigits(f))) +
             ")";
    case FieldType::Date: return "date";
    default: return "varchar(" + std::to_string(f.width) + ")";
  }
}

std::string columnCheck(const FieldDef& f) {
  if (f.type != FieldType::Numeric && f.type != FieldType::Float) return {};
  // The minus takes a place of the width too, and a whole part is always written ("-0.5").
  const int wholeDigits = numericDigits(f) - f.decimals - 1;
  if (wholeDigits < 1) return " CHECK (" + f.name + " >= 0)";
  return " CHECK (" + f.name + " > -1" + std::string(size_t(wholeDigits), '0') + ")";
}

std::string columnList(const TableDef& def) {
  std::string list;
  for (const FieldDef& f : def.fields) {
    if (!list.empty()) list += ", ";
    list += f.name;
  }
  return list;
}

bool holdsShop(Connection& c) {
  Result r = c.exec(
      "SELECT to_regclass('cass') IS NOT NULL OR to_regclass('client') IS NOT NULL OR "
      "to_regclass('rabotniki') IS NOT NULL OR to_regclass('recount_date') IS NOT NULL");
  return r.text(0, 0) == "t";
}

void createSchema(Connection& c) {
  for (const TableDef* def : {&cassetteTableDef(), &clientTableDef(), &employeeTableDef()}) {
    const std::string table = tableName(*def);
    // id keeps the records in the order the dBASE file had them; deleted is the record's mark
    // until the sign-in's pack removes it, as the dBASE file keeps it. changed_by is the
    // transaction that last wrote the row (set on insert and, by a trigger, on every update):
    // a counter asks only for the rows written since the transactions it has seen all ended.
    std::string sql = "CREATE TABLE " + table +
                      " (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, deleted boolean NOT NULL DEFAULT false, "
                      "changed_by xid8 NOT NULL DEFAULT pg_current_xact_id()";
    for (const FieldDef& f : def->fields) sql += ", " + f.name + " " + columnType(f) + columnCheck(f);
    c.exec(sql + ")");
    for (const TagDef& tag : def->tags) c.exec("CREATE INDEX " + table + "_" + tag.field + " ON " + table + " (" + tag.field + ")");
    c.exec("CREATE INDEX " + table + "_changed_by ON " + table + " (changed_by)");
    if (def->secret) c.exec("REVOKE ALL ON " + table + " FROM PUBLIC");
  }
  // Every commit that changes a table tells the counters listening which one it was.
  c.exec(
      "CREATE FUNCTION videoprokat_changed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "PERFORM pg_notify('videoprokat_changes', TG_TABLE_NAME); RETURN NULL; END $$");
  // An update marks the row with its transaction, whoever wrote it and however.
  c.exec(
      "CREATE FUNCTION videoprokat_row_written() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "NEW.changed_by := pg_current_xact_id(); RETURN NEW; END $$");
  // Rows removed (the sign-in's pack) leave no row to find: each deletion counts in
  // table_packs, in the deleting transaction, and a counter that sees the count move reads
  // the table afresh.
  c.exec("CREATE TABLE table_packs (name text PRIMARY KEY, packs bigint NOT NULL DEFAULT 0)");
  c.exec(
      "CREATE FUNCTION videoprokat_rows_removed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "UPDATE table_packs SET packs = packs + 1 WHERE name = TG_TABLE_NAME; RETURN NULL; END $$");
  for (const TableDef* def : {&cassetteTableDef(), &clientTableDef(), &employeeTableDef()}) {
    const std::string table = tableName(*def);
    c.exec("CREATE TRIGGER " + table + "_changed AFTER INSERT OR UPDATE OR DELETE ON " + table +
           " FOR EACH STATEMENT EXECUTE FUNCTION videoprokat_changed()");
    c.exec("CREATE TRIGGER " + table + "_row_written BEFORE UPDATE ON " + table +
           " FOR EACH ROW EXECUTE FUNCTION videoprokat_row_written()");
    c.exec("CREATE TRIGGER " + table + "_rows_removed AFTER DELETE OR TRUNCATE ON " + table +
           " FOR EACH STATEMENT EXECUTE FUNCTION videoprokat_rows_removed()");
    c.exec("INSERT INTO table_packs (name) VALUES ($1)", {table});
  }
  c.exec("CREATE TABLE recount_date (one boolean PRIMARY KEY DEFAULT true CHECK (one), day date NOT NULL)");
  c.exec(
      "CREATE TABLE day_file (counter text NOT NULL, name text NOT NULL, content bytea NOT NULL, "
      "PRIMARY KEY (counter, name))");
}

}  // namespace store::pg
