// Table files built byte by byte, so that each oddity a test feeds the engine stands in the
// test's own code, and readers of the header fields the tests check after a write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fixture {

struct Field {
  std::string name;  // written as given: any case, in the table's own bytes
  char type = 'C';
  int width = 0;        // a character field wider than 255 keeps the high byte in `decimals`
  int decimals = 0;
  bool tagged = false;  // the descriptor's production-index flag
  uint8_t flags = 0;    // byte 18: Visual FoxPro's field flags (1 system, 2 nullable)
};

struct DbfBytes {
  uint8_t version = 0x03;
  uint8_t year = 124, month = 3, day = 15;  // last update, year - 1900
  uint8_t mdxFlag = 0;
  uint8_t languageDriver = 0xC9;
  std::vector<Field> fields;
  std::vector<std::string> records;      // whole records: flag byte, then the fields
  std::optional<uint32_t> countInHeader; // the record count written; the records' by default
  std::optional<uint16_t> headerLength;  // as written; the fields' by default
  std::optional<uint16_t> recordLength;  // as written; the fields' by default
  std::string terminator = "\x0D";       // ends the descriptors (some writers: LF, NUL, none)
  bool dbase7 = false;                   // dBASE 7: a 68-byte fixed part, 48-byte descriptors
  std::string afterTerminator;           // bytes between the terminator and the first record
  bool endMark = true;                   // 0x1A after the records
  std::string tail;                      // bytes after the records and the end mark

  size_t fieldsHeaderLength() const {
    return (dbase7 ? 68 + 48 * fields.size() : 32 + 32 * fields.size()) + terminator.size();
  }
  size_t fieldsRecordLength() const;

  // A record of these fields from cells in the file's own bytes: character cells are padded
  // with blanks on the right, number cells and memo block numbers on the left, other cells
  // must fill their field (binary ones too: "\x01\0\0\0").
  std::string record(const std::vector<std::string>& cells, bool deleted = false) const;
  DbfBytes& add(const std::vector<std::string>& cells, bool deleted = false) {
    records.push_back(record(cells, deleted));
    return *this;
  }

  std::string build() const;
};

// UTF-8 text in the bytes of Windows-1251 or DOS 866, for cells of Russian text.
std::string cp1251(std::string_view utf8);
std::string cp866(std::string_view utf8);

uint16_t le16(std::string_view bytes, size_t offset);
uint32_t le32(std::string_view bytes, size_t offset);

// What a file's header says about its records, and whether what follows them is sound for
// other readers: nothing, or the 0x1A end mark where they stop.
struct FileShape {
  uint32_t count = 0;
  uint16_t headerLength = 0;
  uint16_t recordLength = 0;
  uint8_t mdxFlag = 0;
  uint8_t languageDriver = 0;
  size_t fileSize = 0;
  bool wholeRecords = false;  // the file holds every record the header counts
  bool cleanEnd = false;      // after the counted records: nothing, or 0x1A first
};
FileShape shapeOf(std::string_view fileBytes);

}  // namespace fixture
