// Widening PAROL: the table file rewritten record by record with the field's new width, the
// header copied byte for byte but for the lengths, the count and the date.
#include "tools/employee_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"
#include "store/dbf/dbf_file.h"
#include "store/dbf/dbf_format.h"
#include "store/shop_tables.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;
namespace dbf = store::dbf;

namespace {

constexpr const char* kPasswordField = "PAROL";

// Goes through uint8_t because char may be signed: a byte 0x80 would otherwise widen to 0xFFFFFF80
// and spoil the higher bytes. The low byte comes first, so 2C 01 00 00 reads as 300.
uint32_t get32(const std::string& b, size_t off) {
  return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 | uint32_t(uint8_t(b[off + 2])) << 16 |
         uint32_t(uint8_t(b[off + 3])) << 24;
}
uint16_t get16(const std::string& b, size_t off) { return uint16_t(uint8_t(b[off]) | uint8_t(b[off + 1]) << 8); }
// Overwrites four bytes in place, low byte first whatever the host's byte order; the string must
// already reach off + 3.
void put32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& b, size_t off, uint16_t v) {
  b[off] = char(v & 0xFF);
  b[off + 1] = char(v >> 8);
}

// Taken from the table definition, so the target width follows it when the definition changes.
int ourPasswordWidth() {
  for (const store::FieldDef& f : store::employeeTableDef().fields)
    if (f.name == kPasswordField) return f.width;
  throw SetupError("В описании таблицы сотрудников нет поля PAROL.");
}

std::string label(const fs::path& p) { return "«" + p.string() + "»"; }

}  // namespace

// All checks come first and the new image is built wholly in memory, so a throw before the final
// write leaves the table untouched. openForNewPassword drops its own exclusive table before
// calling this and opens a new one afterwards.
bool widenPasswordField(const fs::path& baseDir, const platform::Clock& clock) {
  const fs::path path = platform::findNoCase(baseDir, store::employeeTableDef().fileName);
  // Opening checks the header as every opening does, and holds the table to itself.
  auto file = store::DbfFile::open(path, store::DbfFile::Mode::Exclusive);
  int field = file->fieldIndex(kPasswordField);
  if (field < 0) throw SetupError("В таблице сотрудников " + label(path) + " нет поля PAROL.");
  const store::FieldInfo parol = file->fields()[size_t(field)];
  if (parol.type != store::FieldType::Character)
    throw SetupError("Поле PAROL таблицы сотрудников " + label(path) + " не текстовое; такую таблицу программа не меняет.");
  const int width = ourPasswordWidth();
  // Tested before writability, so a read-only table that is already wide enough is not an error.
  // Past this line delta is at least 1.
  if (parol.width >= width) return false;
  if (!file->writable())
    throw SetupError("Таблица сотрудников " + label(path) + " открыта только для чтения; пароль записать нельзя.");

  std::optional<std::string> bytes = platform::readFile(path);
  const size_t headerLength = bytes && bytes->size() >= dbf::kHeaderSize ? get16(*bytes, dbf::kOffHeaderLength) : 0;
  if (!bytes || headerLength > bytes->size()) throw SetupError("Таблица сотрудников " + label(path) + " укоротилась при чтении.");
  const size_t delta = size_t(width - parol.width);
  const size_t oldLength = file->recordLength(), newLength = oldLength + delta;
  // The header keeps the record length in 16 bits; 65536 would be stored as 0.
  if (newLength > 0xFFFF) throw SetupError("Запись таблицы сотрудников " + label(path) + " стала бы слишком длинной.");

  std::string header = bytes->substr(0, headerLength);
  platform::DateTime now = clock.now();
  // The year is one byte counted from 1900, so 2024 becomes 124; the clamp keeps other years from
  // wrapping.
  header[dbf::kOffUpdateYear] = char(std::clamp(now.year - 1900, 0, 255));
  header[dbf::kOffUpdateMonth] = char(now.month);
  header[dbf::kOffUpdateDay] = char(now.day);
  // The same count drives the copy loop below, so header and records agree.
  put32(header, dbf::kOffRecordCount, file->recordCount());
  put16(header, dbf::kOffRecordLength, uint16_t(newLength));
  const auto& fields = file->fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    size_t d = dbf::kHeaderSize + dbf::kDescriptorSize * i;
    if (int(i) == field) header[d + dbf::kOffFieldLength] = char(width);
    // Writers that keep each field's place in the record there find the later fields moved.
    size_t place = 1 + fields[i].offset;
    if (int(i) > field && get32(header, d + dbf::kOffFieldDisplacement) == place)
      put32(header, d + dbf::kOffFieldDisplacement, uint32_t(place + delta));
  }

  std::string out = header;
  out.reserve(header.size() + newLength * file->recordCount() + 1);
  // Just past PAROL's old last byte, counting the deletion flag: 1 + 30 + 10 = 41.
  const size_t end = 1 + parol.offset + size_t(parol.width);
  for (uint32_t r = 0; r < file->recordCount(); ++r) {
    std::string_view record = file->recordBytes(r);
    out.append(record.substr(0, end));
    // Character fields are padded with spaces on the right, so the old entry keeps its value.
    out.append(delta, ' ');
    out.append(record.substr(end));
  }
  out.push_back(char(dbf::kEndOfFile));
  // Still holding the old file: nobody opens the table between the read and the rename.
  platform::writeFileAtomically(path, out);
  // The open file object still describes the old layout, so it must not be used for the new one.
  return true;
}

}  // namespace setup
