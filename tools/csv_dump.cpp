// The CSV dump works on the table's bytes directly: one lookup table gives the CSV form of
// each byte of the code page, each field is converted in one pass, and the rows go out through one
// large buffer.
#include "tools/csv_dump.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/system_error_text.h"
#include "store/date.h"
#include "store/dbf_file.h"
#include "tools/setup_error.h"

namespace setup {

namespace {

// The CSV form of every byte of one code page, packed in four bytes so that one store writes
// it: its UTF-8 (at most three bytes, the page's letters and signs all lie below U+10000), a
// quote doubled. `special` marks the bytes that make a field need quotes.
struct ByteTable {
  uint32_t packed[256];
  uint8_t length[256];
  uint8_t special[256];

  explicit ByteTable(const platform::CodePage& page) {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      platform::appendUtf8(s, page.toUnicode(static_cast<unsigned char>(b)));
      if (b == '"') s = "\"\"";
      if (s.size() > 3) s = "\xEF\xBF\xBD";  // cannot happen for a single-byte page
      char bytes[4] = {};
      std::memcpy(bytes, s.data(), s.size());
      std::memcpy(&packed[b], bytes, 4);
      length[b] = uint8_t(s.size());
      special[b] = b == ',' || b == '"' || b == '\n' || b == '\r';
    }
  }
};

class CsvOut {
 public:
  static constexpr size_t kBufferSize = size_t(1) << 20;

  explicit CsvOut(std::FILE* out) : out_(out), buffer_(kBufferSize) {}

  // Room for `n` more bytes; rows are written only whole-field at a time, so a field never
  // needs more than the buffer holds.
  char* reserve(size_t n) {
    if (used_ + n > buffer_.size()) {
      flush();
      if (n > buffer_.size()) buffer_.resize(n);
    }
    return buffer_.data() + used_;
  }
  void commit(char* end) { used_ = size_t(end - buffer_.data()); }

  void flush() {
    if (used_ && std::fwrite(buffer_.data(), 1, used_, out_) != used_) fail();
    used_ = 0;
  }
  void finish() {
    flush();
    if (std::fflush(out_) != 0) fail();
  }

 private:
  [[noreturn]] static void fail() {
    throw SetupError(std::string("Не удалось записать CSV: ") + platform::systemErrorText(errno));
  }

  std::FILE* out_;
  std::vector<char> buffer_;
  size_t used_ = 0;
};

// Code-page text as a CSV field: quoted when it holds a comma, a quote or a line break, inner
// quotes doubled. `out` has room for 3 * n + 3 bytes.
char* putText(char* out, const unsigned char* p, size_t n, const ByteTable& t) {
  char* w = out;
  unsigned special = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    std::memcpy(w, &t.packed[b], 4);
    w += t.length[b];
    special |= t.special[b];
  }
  if (!special) return w;
  // Rare enough to pay for a move: the quotes go around what was written.
  std::memmove(out + 1, out, size_t(w - out));
  *out = '"';
  w[1] = '"';
  return w + 2;
}

size_t trimmedLength(const unsigned char* p, size_t n) {
  while (n && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
  return n;
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// A number field as the store reads it, in its shortest form with a decimal point:
// "  22.50" is 22.5, " -0.00" is 0; blanks and dirty bytes ("***") are empty.
char* putNumber(char* out, const unsigned char* p, size_t n) {
  size_t b = 0, e = n;
  while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
  if (b == e) return out;
  size_t i = b;
  bool negative = false;
  if (p[i] == '-' || p[i] == '+') negative = p[i++] == '-';
  size_t intStart = i;
  while (i < e && isDigit(p[i])) ++i;
  size_t intEnd = i, fracStart = i, fracEnd = i;
  if (i < e && p[i] == '.') {
    fracStart = ++i;
    while (i < e && isDigit(p[i])) ++i;
    fracEnd = i;
  }
  if (i != e || (intEnd == intStart && fracEnd == fracStart)) return out;
  while (intStart < intEnd && p[intStart] == '0') ++intStart;
  while (fracEnd > fracStart && p[fracEnd - 1] == '0') --fracEnd;
  if (intStart == intEnd && fracStart == fracEnd) {
    *out++ = '0';
    return out;
  }
  if (negative) *out++ = '-';
  if (intStart == intEnd) {
    *out++ = '0';
  } else {
    std::memcpy(out, p + intStart, intEnd - intStart);
    out += intEnd - intStart;
  }
  if (fracStart != fracEnd) {
    *out++ = '.';
    std::memcpy(out, p + fracStart, fracEnd - fracStart);
    out += fracEnd - fracStart;
  }
  return out;
}

// YYYYMMDD as YYYY-MM-DD; a blank or impossible date is empty.
char* putDate(char* out, const unsigned char* p, size_t n) {
  if (n != 8) return out;
  for (size_t i = 0; i < 8; ++i) {
    if (!isDigit(p[i])) return out;
  }
  auto num = [&](size_t from, size_t len) {
    int v = 0;
    for (size_t i = from; i < from + len; ++i) v = v * 10 + (p[i] - '0');
    return v;
  };
  if (!store::Date::isValid(num(0, 4), num(4, 2), num(6, 2))) return out;
  std::memcpy(out, p, 4);
  out[4] = '-';
  std::memcpy(out + 5, p + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, p + 6, 2);
  return out + 10;
}

}  // namespace

void dumpCsv(const std::filesystem::path& path, std::FILE* out) {
  std::unique_ptr<store::DbfFile> file = store::DbfFile::open(path, store::DbfFile::Mode::Shared);
  const ByteTable bytesOut(file->codePage());
  const std::vector<store::FieldInfo>& fields = file->fields();
  CsvOut csv(out);

  // The header row. Names are a few ASCII letters, but a foreign table may say otherwise.
  size_t headerRoom = 2;
  for (const store::FieldInfo& f : fields) headerRoom += 3 * f.name.size() + 4;
  char* w = csv.reserve(headerRoom);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) *w++ = ',';
    w = putText(w, reinterpret_cast<const unsigned char*>(fields[i].name.data()),
                fields[i].name.size(), bytesOut);
  }
  *w++ = '\r';
  *w++ = '\n';
  csv.commit(w);

  // Every byte of a record may grow to three, with two quotes and a separator per field, and
  // the last four-byte store of a field may reach one byte further.
  const size_t rowRoom = 3 * file->recordLength() + 4 * fields.size() + 2;
  const uint32_t count = file->recordCount();
  for (uint32_t r = 0; r < count; ++r) {
    const std::string_view rec = file->recordBytes(r);
    if (rec[0] == '*') continue;
    const auto* bytes = reinterpret_cast<const unsigned char*>(rec.data()) + 1;
    w = csv.reserve(rowRoom);
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i) *w++ = ',';
      const store::FieldInfo& f = fields[i];
      const unsigned char* p = bytes + f.offset;
      const size_t n = size_t(f.width);
      switch (f.type) {
        case store::FieldType::Numeric:
        case store::FieldType::Float:
          w = putNumber(w, p, n);
          break;
        case store::FieldType::Date:
          w = putDate(w, p, n);
          break;
        default:  // character, logical and memo fields read as their text
          w = putText(w, p, trimmedLength(p, n), bytesOut);
          break;
      }
    }
    *w++ = '\r';
    *w++ = '\n';
    csv.commit(w);
  }
  csv.finish();
}

}  // namespace setup
