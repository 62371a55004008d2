// The shop's three tables. PAROL is wide enough for a salted slow hash of the password.
#include "store/shop_tables.h"

namespace store {
namespace {

// The width counts bytes in the table's code page, and Table::setText refuses longer text instead
// of cutting it.
FieldDef text(const char* name, int width) { return {name, FieldType::Character, width, 0}; }
// The width includes the decimal point and the decimals: 8 with 2 decimals holds up to 99999.99.
FieldDef number(const char* name, int width, int decimals = 0) { return {name, FieldType::Numeric, width, decimals}; }
FieldDef date(const char* name) { return {name, FieldType::Date, 8, 0}; }

// Table::indexTags refuses tag names over ten characters, so with the three-letter prefix a field
// named here may have at most seven, as BARCODE and FAMILIA do.
std::vector<TagDef> tagsFor(std::initializer_list<const char*> fields) {
  std::vector<TagDef> tags;
  for (const char* f : fields) tags.push_back({std::string("IND") + f, f});
  return tags;
}

}  // namespace

// Built on the first call and kept for the whole run, so the reference stays valid. Each tagged
// field must also stand in the field list, or opening the table throws.
const TableDef& cassetteTableDef() {
  static const TableDef def{
      "cass.DBF",
      {text("BARCODE", 10), text("NAME", 40), number("PRICE", 8, 2), number("SROK", 3),
       text("POLKA", 30), text("STUDIA", 20), number("BRALI", 6), date("POSTUP"), text("MESTO", 10),
       date("VYDANO")},
      tagsFor({"BARCODE", "NAME", "PRICE", "SROK", "POLKA", "STUDIA", "BRALI", "POSTUP", "MESTO", "VYDANO"}),
      "BARCODE",
      true,
      true};
  return def;
}

// Table::setOrder accepts only the four tagged fields; ordering by NAME, for one, throws.
const TableDef& clientTableDef() {
  static const TableDef def{
      "client.DBF",
      {text("NOMER", 10), text("FAMILIA", 20), text("NAME", 15), text("OTCHESTVO", 15), number("SKIDKA", 3),
       text("SERIA", 7), text("PASPORT", 10), date("DATA_PASP"), text("KEM_VYDAN", 40), text("ADRES", 40),
       text("TELEFON", 10), number("KASSET", 3), number("BALANS", 16, 4), number("SUMMNAKOP", 16, 4),
       number("KASSNAKOP", 6)},
      tagsFor({"NOMER", "FAMILIA", "SKIDKA", "BALANS"}),
      "NOMER",
      true,
      true};
  return def;
}

const TableDef& employeeTableDef() {
  static const TableDef def{"Rabotniki.DBF", {text("FAM", 15), text("PAROL", 128)}, tagsFor({"FAM"}), "", false, true,
                            true};
  return def;
}

}  // namespace store
