// Cassette and client records put together from plain values, for the demo shop, the
// benchmarks' shop and the tests' shops: through a table object, or as bytes for a table file.
#pragma once

#include <string>
#include <string_view>

#include "store/values/date.h"
#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"
#include "store/table.h"

namespace setup {

// Every value as the program shows it: numbers with a decimal comma, dates as short date text
// (dd.mm.yy or dd.mm.yyyy). An empty value leaves the field blank.
struct CassetteRecord {
  std::string barcode = "", name = "";
  std::string price = "10", srok = "1";
  std::string polka = "", studia = "";
  std::string brali = "0";
  std::string postup = "";
  std::string mesto = store::kOnShelf;
  std::string vydano = "";
};

struct ClientRecord {
  std::string nomer = "", familia = "", name = "", otchestvo = "";
  std::string skidka = "0";
  std::string seria = "", pasport = "", dataPasp = "", kemVydan = "", adres = "", telefon = "";
  std::string kasset = "0", balans = "0", summnakop = "", kassnakop = "";
};

// Appends the record to the open table and posts it; StoreError as the table gives it for a
// value the field cannot hold.
void appendRecord(store::Table& table, const CassetteRecord& record);
void appendRecord(store::Table& table, const ClientRecord& record);

// The date as dd.mm.yyyy: read back as the same date whatever the century.
std::string dateText(const store::Date& date);

// The bytes of records of a table file, for appending many through DbfFile at once. Each value
// goes in as the table object would put it, and is refused as it would refuse it.
class RecordBytes {
 public:
  // `today` gives the century of a two-digit year.
  RecordBytes(const store::DbfFile& file, const store::Date& today);

  const std::string& of(const CassetteRecord& record);
  const std::string& of(const ClientRecord& record);

  // Field by field, for the other tables: reset() starts a blank record.
  void reset() { bytes_ = file_.blankRecord(); }
  void set(std::string_view field, std::string_view text);
  const std::string& bytes() const { return bytes_; }

 private:
  const store::DbfFile& file_;
  int currentYear_;
  std::string bytes_;
};

}  // namespace setup
