// The shop's tables in a PostgreSQL database: the three tables with the dBASE tables' fields
// and types (blank numbers and dates as NULL, text without its trailing blanks), a row key and
// a deletion mark, the recount date and the day files' history.
#pragma once

#include <string>

#include "store/pg/pg_connection.h"
#include "store/table.h"
#include "store/values/amount.h"
#include "store/values/date.h"

namespace store::pg {

// The database table of a shop table: "cass.DBF" -> cass.
std::string tableName(const TableDef& def);
// The column type of a field: varchar(width), numeric or date. A numeric column holds no
// more digits than the field's width leaves beside the decimal point, so the server refuses a
// number (a sum it computed itself) that the dBASE field could not hold.
std::string columnType(const FieldDef& field);
// What the type cannot say: a negative number also needs a place for its minus. " CHECK (…)",
// or empty for a field of another type.
std::string columnCheck(const FieldDef& field);
// The columns of a table in file order, separated by ", " (names as the fields', which SQL
// takes in any case).
std::string columnList(const TableDef& def);

// A date as the server reads a date column: YYYY-MM-DD.
std::string dateText(const Date& d);
// An amount as the server reads a numeric: with a point where the shop writes a comma.
std::string numericText(const Amount& a);

// Whether the database already holds a shop (any of its tables).
bool holdsShop(Connection& c);
// Creates the shop's tables, within the caller's transaction. The employee table is kept
// from every role but its owner, the program's. Throws StoreError (a shop already there).
void createSchema(Connection& c);

// The recount date table: one row; the day files: one row per counter and file name, the
// file's bytes as the day file holds them (Windows-1251). The counter of a shop moved over
// from its one PC is "".
inline constexpr const char* kRecountTable = "recount_date";
inline constexpr const char* kDayFileTable = "day_file";

}  // namespace store::pg
