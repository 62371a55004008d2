// The fields of a cassette and of a client record in file order, written through a table
// object or encoded as the table object encodes them.
#include "tools/shop_records.h"

#include <array>
#include <cstdio>
#include <utility>

#include "store/dbf/field_codec.h"
#include "store/store_error.h"

namespace setup {
namespace {

using FieldText = std::pair<std::string_view, std::string_view>;

// The pairs hold views into the record's own strings, so the record must outlive the array and
// stay unchanged while it is read. The names must match the table's fields, since both writers
// look fields up by them. The array size is spelled out, so a new field needs it raised as well.
std::array<FieldText, 10> fieldsOf(const CassetteRecord& r) {
  return {{{"BARCODE", r.barcode},
           {"NAME", r.name},
           {"PRICE", r.price},
           {"SROK", r.srok},
           {"POLKA", r.polka},
           {"STUDIA", r.studia},
           {"BRALI", r.brali},
           {"POSTUP", r.postup},
           {"MESTO", r.mesto},
           {"VYDANO", r.vydano}}};
}

std::array<FieldText, 15> fieldsOf(const ClientRecord& r) {
  return {{{"NOMER", r.nomer},
           {"FAMILIA", r.familia},
           {"NAME", r.name},
           {"OTCHESTVO", r.otchestvo},
           {"SKIDKA", r.skidka},
           {"SERIA", r.seria},
           {"PASPORT", r.pasport},
           {"DATA_PASP", r.dataPasp},
           {"KEM_VYDAN", r.kemVydan},
           {"ADRES", r.adres},
           {"TELEFON", r.telefon},
           {"KASSET", r.kasset},
           {"BALANS", r.balans},
           {"SUMMNAKOP", r.summnakop},
           {"KASSNAKOP", r.kassnakop}}};
}

// Shared by both record types: overload resolution picks the fieldsOf() that matches Record. Empty
// values are skipped, so those fields stay as table.append() left them.
template <class Record>
void append(store::Table& table, const Record& record) {
  table.append();
  for (const auto& [field, text] : fieldsOf(record))
    if (!text.empty()) table.setText(field, text);
  table.post();
}

}  // namespace

void appendRecord(store::Table& table, const CassetteRecord& record) { append(table, record); }
void appendRecord(store::Table& table, const ClientRecord& record) { append(table, record); }

// Day 5, month 3, year 2004 gives "05.03.2004": ten characters and the terminator, which fit the
// 16-byte buffer.
std::string dateText(const store::Date& d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
  return buf;
}

// Only a reference to the file is kept, so it must outlive this object. The buffer starts as a
// blank record, so set() can be used before any reset().
RecordBytes::RecordBytes(const store::DbfFile& file, const store::Date& today)
    : file_(file), currentYear_(today.year), bytes_(file.blankRecord()) {}

// The result refers to the one shared buffer: the next of(), reset() or set() changes it, so copy
// it to keep it. The reset also clears whatever a previous call left, even one that threw halfway.
const std::string& RecordBytes::of(const CassetteRecord& record) {
  reset();
  for (const auto& [field, text] : fieldsOf(record))
    if (!text.empty()) set(field, text);
  return bytes_;
}

const std::string& RecordBytes::of(const ClientRecord& record) {
  reset();
  for (const auto& [field, text] : fieldsOf(record))
    if (!text.empty()) set(field, text);
  return bytes_;
}

// The cell is built and checked in full before the buffer is touched, so a refused value leaves
// the record's bytes as they were.
void RecordBytes::set(std::string_view field, std::string_view text) {
  const int index = file_.fieldIndex(field);
  if (index < 0) throw store::StoreError("В таблице нет поля «" + std::string(field) + "».");
  const store::FieldInfo& f = file_.fields()[size_t(index)];
  std::string cell;
  switch (f.type) {
    case store::FieldType::Character: {
      std::string bad;
      auto bytes = file_.codePage().fromUtf8(text, &bad);
      if (!bytes)
        throw store::StoreError("Текст «" + std::string(text) + "» нельзя сохранить: знака «" + bad + "» нет в кодировке Windows-" +
                                std::to_string(file_.codePage().number()) + ".");
      // The width is compared with the encoded bytes, not the UTF-8 text, and after trimming, so
      // padding alone does not get a value refused.
      if (store::codec::trimmedText(*bytes).size() > size_t(f.width))
        throw store::StoreError(store::codec::widthRefusal(f, text, f.name).value_or("Текст не помещается в поле «" + f.name + "»."));
      cell = std::move(*bytes);
      // Pads a short value with spaces and cuts an overlong one to the exact width: "AB" in a
      // field of 5 gets three spaces.
      cell.resize(size_t(f.width), ' ');
      break;
    }
    case store::FieldType::Numeric:
    case store::FieldType::Float: {
      auto d = store::codec::Decimal::parse(text, ',');
      if (!d) throw store::StoreError("«" + std::string(text) + "» — не число (поле «" + f.name + "»).");
      auto bytes = store::codec::formatNumber(f, *d);
      if (!bytes)
        throw store::StoreError(store::codec::numberRefusal(f, *d, text, f.name)
                                    .value_or("Число «" + std::string(text) + "» не помещается в поле «" + f.name + "»."));
      cell = std::move(*bytes);
      break;
    }
    case store::FieldType::Date: {
      auto d = store::parseShortDate(text, currentYear_);
      if (!d) throw store::StoreError("«" + std::string(text) + "» — неверная дата (поле «" + f.name + "»).");
      cell = d->dbfText();
      break;
    }
    default: throw store::StoreError("В поле «" + f.name + "» нельзя записать текст.");
  }
  // Byte 0 of a DBF record is the deletion mark, and field offsets count from the byte after it:
  // an 8-byte date at offset 10 fills bytes 11 to 18. Replacing as many bytes as the cell holds
  // keeps the record's length.
  bytes_.replace(1 + size_t(f.offset), cell.size(), cell);
}

}  // namespace setup
