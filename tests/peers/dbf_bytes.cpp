// Table files built byte by byte for the oddity and fault tests.
#include "tests/peers/dbf_bytes.h"

#include <stdexcept>

#include "platform/code_page.h"

namespace fixture {

namespace {

// Low byte first, written in place: the string must already reach past offset + 1.
void put16(std::string& out, size_t offset, uint16_t v) {
  out[offset] = char(v & 0xFF);
  out[offset + 1] = char(v >> 8);
}

// Low byte first again: 0x01020304 is stored as 04 03 02 01.
void put32(std::string& out, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[offset + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Text the page cannot hold throws, so a test never runs on silently altered bytes.
std::string encode(const platform::CodePage& page, std::string_view utf8) {
  auto bytes = page.fromUtf8(utf8);
  if (!bytes) throw std::invalid_argument("fixture text not in code page: " + std::string(utf8));
  return *bytes;
}

}  // namespace

// The count starts at 1 for the deletion flag byte: fields of 8 and 60 make a record of 69.
size_t DbfBytes::fieldsRecordLength() const {
  size_t n = 1;
  for (const Field& f : fields) n += size_t(f.width);
  return n;
}

std::string DbfBytes::record(const std::vector<std::string>& cells, bool deleted) const {
  if (cells.size() != fields.size()) throw std::invalid_argument("fixture record: cell count");
  std::string out(1, deleted ? '*' : ' ');
  for (size_t i = 0; i < cells.size(); ++i) {
    const Field& f = fields[i];
    const std::string& c = cells[i];
    if (c.size() > size_t(f.width)) throw std::invalid_argument("fixture cell too wide: " + c);
    // The width check above must come first, because this unsigned subtraction would wrap for a
    // cell that is too wide.
    std::string pad(size_t(f.width) - c.size(), ' ');
    // Memo types are right-aligned only at width 10, where the block number is text; at other
    // widths they must fill the field, as dates do.
    if (f.type == 'C')
      out += c + pad;
    else if (f.type == 'N' || f.type == 'F' || (f.width == 10 && std::string("MGBP").find(f.type) != std::string::npos))
      out += pad + c;  // numbers, and the block numbers of memo fields
    else if (c.size() == size_t(f.width))
      out += c;
    else
      throw std::invalid_argument("fixture cell must fill its field: " + f.name);
  }
  return out;
}

std::string DbfBytes::build() const {
  std::string out(dbase7 ? 68 : 32, '\0');
  out[0] = char(version);
  out[1] = char(year);
  out[2] = char(month);
  out[3] = char(day);
  put32(out, 4, countInHeader.value_or(uint32_t(records.size())));
  // The bytes after the terminator count as header, so the default length points at the first
  // record.
  put16(out, 8, headerLength.value_or(uint16_t(fieldsHeaderLength() + afterTerminator.size())));
  put16(out, 10, recordLength.value_or(uint16_t(fieldsRecordLength())));
  out[28] = char(mdxFlag);
  out[29] = char(languageDriver);
  size_t offset = 1;
  for (const Field& f : fields) {
    // The width has one byte in the descriptor: 300 is 0x12C, so 44 goes into the width and 1 into
    // the decimals.
    const int width = f.type == 'C' && f.width > 255 ? f.width & 0xFF : f.width;
    const int decimals = f.type == 'C' && f.width > 255 ? f.width >> 8 : f.decimals;
    if (dbase7) {
      std::string d(48, '\0');
      // Cutting at 31 leaves a NUL at the end of the 32-byte name.
      d.replace(0, std::min<size_t>(f.name.size(), 31), f.name.substr(0, 31));
      d[32] = f.type;
      d[33] = char(width);
      d[34] = char(decimals);
      d[37] = f.tagged ? 1 : 0;
      out += d;
    } else {
      std::string d(32, '\0');
      d.replace(0, std::min<size_t>(f.name.size(), 11), f.name.substr(0, 11));
      d[11] = f.type;
      put32(d, 12, uint32_t(offset));  // the field's place in the record, as dBASE III writes it
      d[16] = char(width);
      d[17] = char(decimals);
      d[18] = char(f.flags);
      d[31] = f.tagged ? 1 : 0;
      out += d;
    }
    // The full width is added, not the byte stored above, or the fields after a wide one would get
    // wrong places.
    offset += size_t(f.width);
  }
  out += terminator;
  out += afterTerminator;
  for (const std::string& r : records) out += r;
  if (endMark) out += '\x1A';
  out += tail;
  return out;
}

std::string cp1251(std::string_view utf8) { return encode(platform::CodePage::windows1251(), utf8); }
std::string cp866(std::string_view utf8) { return encode(platform::CodePage::dos866(), utf8); }

uint16_t le16(std::string_view b, size_t offset) {
  // Going through uint8_t keeps bytes of 0x80 and up from turning negative; at() throws when the
  // data is too short.
  return uint16_t(uint8_t(b.at(offset)) | uint8_t(b.at(offset + 1)) << 8);
}

uint32_t le32(std::string_view b, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b.at(offset + size_t(i)));
  return v;
}

FileShape shapeOf(std::string_view b) {
  FileShape s;
  s.fileSize = b.size();
  // With less than a fixed header only the size is filled in, and both flags stay false.
  if (b.size() < 32) return s;
  s.count = le32(b, 4);
  s.headerLength = le16(b, 8);
  s.recordLength = le16(b, 10);
  s.mdxFlag = uint8_t(b[28]);
  s.languageDriver = uint8_t(b[29]);
  // Computed in size_t, so that a large count times the record length does not wrap at 32 bits.
  size_t end = size_t(s.headerLength) + size_t(s.count) * s.recordLength;
  s.wholeRecords = end <= b.size();
  // With a header of 65 and two records of 10, end is 85: a file of 85 bytes passes, and so does a
  // longer one with 0x1A at index 85. Checking wholeRecords and the size first keeps b[end] inside
  // the data.
  s.cleanEnd = s.wholeRecords && (end == b.size() || uint8_t(b[end]) == 0x1A);
  return s;
}

}  // namespace fixture
