// The shop's three tables: cassettes, clients and employees, with their fields in file order
// and their index tags.
#pragma once

#include "store/table.h"

namespace store {

const TableDef& cassetteTableDef();  // cass.DBF, order BARCODE, ten tags
const TableDef& clientTableDef();    // client.DBF, order NOMER; NOMER, FAMILIA, SKIDKA, BALANS
const TableDef& employeeTableDef();  // Rabotniki.DBF, physical order; FAM; secret

// MESTO of a cassette on the shelf and of one out against a deposit.
inline constexpr const char* kOnShelf = "склад";
inline constexpr const char* kDeposit = "залог";
// FAM of the administrator.
inline constexpr const char* kAdministrator = "Администратор";

}  // namespace store
