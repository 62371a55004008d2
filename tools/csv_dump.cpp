// The CSV dump reads the table through ForeignTable, a run of records at a time, and works on
// their bytes directly: one lookup table gives the CSV form of each byte of a single-byte code
// page, each field is converted in one pass into the run's own buffer, and a few threads turn
// runs into CSV side by side while the rows go out in order.
#include "tools/csv_dump.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/code_page.h"
#include "platform/system_error_text.h"
#include "store/values/date.h"
#include "store/dbf/foreign_table.h"
#include "tools/setup_error.h"

namespace setup {

namespace {

using Field = store::ForeignTable::Field;
using Kind = store::ForeignTable::Kind;

// The CSV form of every byte of a single-byte code page, packed in four bytes so that one
// store writes it: its UTF-8 (at most three bytes, such a page's characters all lie below
// U+10000), a quote doubled.
struct ByteTable {
  uint32_t packed[256];
  uint8_t length[256];  // with kSpecial for the bytes that make a field need quotes
  static constexpr uint8_t kSpecial = 0x80;

  explicit ByteTable(const platform::Charset& set) {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      platform::appendUtf8(s, set.singleByte() ? set.character(static_cast<unsigned char>(b)) : char32_t(b));
      if (b == '"') s = "\"\"";
      if (s.size() > 3) s = "\xEF\xBF\xBD";
      char bytes[4] = {};
      std::memcpy(bytes, s.data(), s.size());
      std::memcpy(&packed[b], bytes, 4);
      const bool special = b == ',' || b == '"' || b == '\n' || b == '\r';
      length[b] = uint8_t(s.size() | (special ? kSpecial : 0));
    }
  }
};

// The CSV of a run of records, built in memory and handed to the output whole. Its buffer is
// kept from run to run and never cleared: only the bytes written are ever touched.
class CsvOut {
 public:
  // Room for `n` more bytes at the returned place, which is where `at` was.
  char* reserve(char* at, size_t n) {
    const size_t used = size_t(at - buffer_.get());
    if (used + n > capacity_) grow(used, std::max(2 * capacity_, used + n));
    return buffer_.get() + used;
  }
  // The start of an empty buffer of at least `capacity` bytes.
  char* begin(size_t capacity = size_t(1) << 16) {
    if (capacity > capacity_) grow(0, capacity);
    return buffer_.get();
  }
  // How many bytes there are before `at`.
  size_t position(const char* at) const { return size_t(at - buffer_.get()); }
  std::string_view text(const char* end) const { return text(position(end)); }
  std::string_view text(size_t length) const { return std::string_view(buffer_.get(), length); }

 private:
  void grow(size_t used, size_t capacity) {
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (used) std::memcpy(bigger.get(), buffer_.get(), used);
    buffer_ = std::move(bigger);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
};

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The length without trailing blanks and NULs (a byte b is one of them when b & 0xDF is 0).
// Character fields are mostly padding, and their widths are fixed: sixteen bytes at a time
// from the start, so the loop runs as often for every record of a field and its branch is
// foreseen. Reads up to 15 bytes past the field (the run buffers leave room for it).
size_t trimmedLength(const unsigned char* p, size_t n) {
#ifdef __SSE2__
  const __m128i notBlank = _mm_set1_epi8(char(0xDF)), zero = _mm_setzero_si128();
  size_t last = 0;  // one past the last byte that is not blank
  for (size_t at = 0; at < n; at += 16) {
    const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), notBlank);
    unsigned marks = unsigned(~_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) & 0xFFFFu;
    if (n - at < 16) marks &= (1u << (n - at)) - 1;
    if (marks) last = at + 32 - size_t(__builtin_clz(marks));
  }
  return last;
#else
  while (n && (p[n - 1] & 0xDF) == 0) --n;
  return n;
#endif
}

// Single-byte code-page text as a CSV field: quoted when it holds a comma, a quote or a line
// break, inner quotes doubled. `out` has room for 3 * n + 3 bytes.
char* putText(char* out, const unsigned char* p, size_t n, const ByteTable& t) {
  char* w = out;
  unsigned special = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = p[i];
    const unsigned length = t.length[b];
    std::memcpy(w, &t.packed[b], 4);
    w += length & ~unsigned(ByteTable::kSpecial);
    special |= length;
  }
  if (!(special & ByteTable::kSpecial)) return w;
  // Rare enough to pay for a move: the quotes go around what was written.
  std::memmove(out + 1, out, size_t(w - out));
  *out = '"';
  w[1] = '"';
  return w + 2;
}

// UTF-8 text as a CSV field. `out` has room for 2 * size + 2 bytes.
char* putUtf8(char* out, std::string_view s) {
  bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
  char* w = out;
  if (quote) *w++ = '"';
  for (char c : s) {
    if (c == '"') *w++ = '"';
    *w++ = c;
  }
  if (quote) *w++ = '"';
  return w;
}

// Raw bytes as PostgreSQL writes binary data: \x and two hex digits a byte. `out` has room
// for 2 * n + 2 bytes.
char* putHex(char* out, const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  if (n == 0) return out;
  *out++ = '\\';
  *out++ = 'x';
  for (size_t i = 0; i < n; ++i) {
    *out++ = digits[p[i] >> 4];
    *out++ = digits[p[i] & 15];
  }
  return out;
}

// The most room a number field's shortest form takes: its digits moved by an exponent of at
// most kMaxExponent places.
constexpr int kMaxExponent = 400;
size_t numberRoom(size_t width) { return width + kMaxExponent + 4; }

// A number field in its shortest form with a decimal point, as other readers read it: blanks
// and '*' padding around it, a point or a comma, an exponent ("1.3945052E+02" is 139.45052).
// "  22.50" is 22.5, " -0.00" is 0; blanks and dirty bytes ("**.**") are empty.
char* putNumberInFull(char* out, const unsigned char* p, size_t n);

char* putNumber(char* out, const unsigned char* p, size_t n) {
  // Most fields are plain: blanks, a sign, digits, a point and digits.
  size_t b = 0, e = n;
  while (b < e && p[b] == ' ') ++b;
  while (e > b && p[e - 1] == ' ') --e;
  if (b == e) return out;
  size_t i = b;
  const bool negative = p[i] == '-';
  if (negative || p[i] == '+') ++i;
  size_t intStart = i;
  while (i < e && isDigit(p[i])) ++i;
  const size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < e && p[i] == '.') {
    fracStart = ++i;
    while (i < e && isDigit(p[i])) ++i;
    fracEnd = i;
  }
  if (i != e || (intEnd == intStart && fracEnd == fracStart)) return putNumberInFull(out, p, n);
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

// Any other form: NULs and '*' padding, a comma for the point, an exponent.
char* putNumberInFull(char* out, const unsigned char* p, size_t n) {
  size_t b = 0, e = n;
  while (b < e && (p[b] == ' ' || p[b] == '\0')) ++b;
  while (e > b && (p[e - 1] == ' ' || p[e - 1] == '\0')) --e;
  while (b < e && p[b] == '*') ++b;
  while (e > b && p[e - 1] == '*') --e;
  if (b == e) return out;
  size_t i = b;
  bool negative = false;
  if (p[i] == '-' || p[i] == '+') negative = p[i++] == '-';
  const size_t intStart = i;
  while (i < e && isDigit(p[i])) ++i;
  const size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < e && (p[i] == '.' || p[i] == ',')) {
    fracStart = ++i;
    while (i < e && isDigit(p[i])) ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return out;
  int exponent = 0;
  if (i < e && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    bool down = false;
    if (i < e && (p[i] == '-' || p[i] == '+')) down = p[i++] == '-';
    if (i == e) return out;
    for (; i < e && isDigit(p[i]); ++i) {
      exponent = exponent * 10 + (p[i] - '0');
      if (exponent > kMaxExponent) return out;
    }
    if (down) exponent = -exponent;
  }
  if (i != e) return out;

  // The digits (whole part, then fraction) without leading and trailing zeros, and where the
  // point stands among them.
  char digits[512];
  size_t count = 0;
  int point = 0;  // digits before the point
  bool leading = true;
  for (size_t k = intStart; k < intEnd; ++k) {
    if (leading && p[k] == '0') continue;
    leading = false;
    if (count < sizeof digits) digits[count++] = char(p[k]);
    ++point;
  }
  for (size_t k = fracStart; k < fracEnd; ++k) {
    if (leading && p[k] == '0') {
      --point;
      continue;
    }
    leading = false;
    if (count < sizeof digits) digits[count++] = char(p[k]);
  }
  while (count && digits[count - 1] == '0') --count;
  if (count == 0) {
    *out++ = '0';
    return out;
  }
  point += exponent;
  if (negative) *out++ = '-';
  if (point <= 0) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', size_t(-point));
    out += -point;
    std::memcpy(out, digits, count);
    return out + count;
  }
  if (size_t(point) >= count) {
    std::memcpy(out, digits, count);
    out += count;
    std::memset(out, '0', size_t(point) - count);
    return out + (size_t(point) - count);
  }
  std::memcpy(out, digits, size_t(point));
  out += point;
  *out++ = '.';
  std::memcpy(out, digits + point, count - size_t(point));
  return out + (count - size_t(point));
}

int twoDigits(const unsigned char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// YYYYMMDD as YYYY-MM-DD; a blank or impossible date is empty.
char* putDate(char* out, const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  // Eight digits: every byte 0x30 to 0x39.
  if (((w & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull) || ((w + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull)
    return out;
  const int year = twoDigits(p) * 100 + twoDigits(p + 2), month = twoDigits(p + 4), day = twoDigits(p + 6);
  static constexpr int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month] ||
      (month == 2 && day == 29 && !store::Date::isValid(year, 2, 29)) || year < 1)
    return out;
  std::memcpy(out, p, 4);
  out[4] = '-';
  std::memcpy(out + 5, p + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, p + 6, 2);
  return out + 10;
}

// A date field ten wide, as some writers make it: YYYY-MM-DD (or with / or .), DD.MM.YYYY,
// or YYYYMMDD and two blanks, as YYYY-MM-DD; blanks are empty. Anything else is shown as the
// text it is, never dropped. `out` has room for 34 bytes.
char* putWideDate(char* out, const unsigned char* p, const ByteTable& t) {
  auto sep = [&](size_t i) { return p[i] == '-' || p[i] == '/' || p[i] == '.'; };
  unsigned char ymd[8];
  if (std::all_of(p, p + 10, [](unsigned char c) { return c == ' ' || c == 0; })) return out;
  if (sep(4) && sep(7) && p[4] == p[7]) {
    std::memcpy(ymd, p, 4), std::memcpy(ymd + 4, p + 5, 2), std::memcpy(ymd + 6, p + 8, 2);
  } else if (p[2] == '.' && p[5] == '.') {
    std::memcpy(ymd, p + 6, 4), std::memcpy(ymd + 4, p + 3, 2), std::memcpy(ymd + 6, p, 2);
  } else if ((p[8] == ' ' || p[8] == 0) && (p[9] == ' ' || p[9] == 0)) {
    std::memcpy(ymd, p, 8);
  } else {
    return putText(out, p, trimmedLength(p, 10), t);
  }
  char* end = putDate(out, ymd);
  return end != out ? end : putText(out, p, trimmedLength(p, 10), t);
}

char* putLogical(char* out, unsigned char c) {
  switch (c) {
    case 'T': case 't': case 'Y': case 'y': *out++ = 'T'; break;
    case 'F': case 'f': case 'N': case 'n': *out++ = 'F'; break;
    default: break;  // '?' or blank: unknown
  }
  return out;
}

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
uint64_t be64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// dBASE 7 keeps numbers big-endian with the sign bit turned over, so that their bytes sort
// as the numbers do.
int32_t dbase7Integer(const unsigned char* p) {
  uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return int32_t(v ^ 0x80000000u);
}
double dbase7Double(const unsigned char* p) {
  uint64_t v = be64(p);
  v = (v >> 63) ? v ^ (uint64_t(1) << 63) : ~v;
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

template <typename T>
char* putInteger(char* out, T v) {
  return std::to_chars(out, out + 24, v).ptr;
}

char* putDouble(char* out, double d) {
  if (!std::isfinite(d)) return out;
  if (d == 0) d = 0.0;  // no "-0"
  return std::to_chars(out, out + 32, d).ptr;
}

// Ten-thousandths as the shortest decimal: 125000 is 12.5.
char* putCurrency(char* out, int64_t v) {
  uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  if (v < 0) *out++ = '-';
  out = std::to_chars(out, out + 24, a / 10000).ptr;
  unsigned frac = unsigned(a % 10000);
  if (frac) {
    char f[4] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10), char('0' + frac % 10)};
    size_t len = 4;
    while (f[len - 1] == '0') --len;
    *out++ = '.';
    std::memcpy(out, f, len);
    out += len;
  }
  return out;
}

// A Julian day and milliseconds since midnight as YYYY-MM-DD HH:MM:SS, with .mmm when there
// are any.
char* putDateTime(char* out, int64_t julianDay, int64_t ms) {
  if (julianDay <= 0 || ms < 0) return out;
  julianDay += ms / 86400000;
  ms %= 86400000;
  store::Date d = store::Date::fromJulianDay(julianDay);
  if (d.year < 1 || d.year > 9999) return out;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, int(ms / 3600000),
                        int(ms / 60000 % 60), int(ms / 1000 % 60));
  std::memcpy(out, buf, size_t(n));
  out += n;
  if (ms % 1000) {
    n = std::snprintf(buf, sizeof buf, ".%03d", int(ms % 1000));
    std::memcpy(out, buf, size_t(n));
    out += n;
  }
  return out;
}

char* putDateTimeField(char* out, const Field& f, const unsigned char* p) {
  if (f.dbase7) {
    // A big-endian double: milliseconds since 0001-01-01, that day counted as day 1.
    uint64_t bits = be64(p);
    double ms;
    std::memcpy(&ms, &bits, 8);
    if (!(ms >= 86400000.0) || ms > 4e14) return out;
    int64_t whole = int64_t(std::llround(ms));
    return putDateTime(out, 1721425 + whole / 86400000, whole % 86400000);
  }
  return putDateTime(out, int64_t(le32(p)), int64_t(le32(p + 4)));
}

// What one field of a record writes. A field whose bytes lie in the record has a fixed
// largest form, and the row reserves room for all of them at once; a memo, and text of a
// multi-byte code page, reserve their own.
class FieldWriter {
 public:
  FieldWriter(const store::ForeignTable& table, const Field& field, const ByteTable& bytes, const size_t& rowRoom)
      : table_(table), f_(field), bytes_(bytes), rowRoom_(rowRoom), kind_(field.kind), at_(1 + field.offset),
        width_(field.width), nullable_(field.nullBit >= 0), singleByte_(table.charset().singleByte()) {}

  // The room the field's largest form takes, 0 for one that reserves its own.
  size_t room() const {
    switch (kind_) {
      case Kind::Text: case Kind::VarText: return singleByte_ ? 3 * width_ + 4 : 0;
      case Kind::Number: return numberRoom(width_);
      case Kind::Date: return width_ == 10 ? 34 : 10;
      case Kind::Logical: return 1;
      case Kind::Integer: return 12;
      case Kind::Currency: return 24;
      case Kind::Double: case Kind::DateTime: return 32;
      case Kind::Binary: return 2 * width_ + 2;
      case Kind::Memo: case Kind::Hidden: return 0;
    }
    return 0;
  }

  char* write(CsvOut& csv, char* w, const char* record) {
    const auto* p = reinterpret_cast<const unsigned char*>(record) + at_;
    if (nullable_ && table_.isNull(f_, record)) return w;
    // The commonest kinds first, by branches the processor learns the row's pattern of.
    if (kind_ == Kind::Text && singleByte_) return putText(w, p, trimmedLength(p, width_), bytes_);
    if (kind_ == Kind::Number) return putNumber(w, p, width_);
    if (kind_ == Kind::Date) return width_ == 8 ? putDate(w, p) : putWideDate(w, p, bytes_);
    switch (kind_) {
      case Kind::Text: return text(csv, w, p, trimmedLength(p, width_));
      case Kind::VarText: {
        std::string_view v = table_.varText(f_, record);
        auto* q = reinterpret_cast<const unsigned char*>(v.data());
        return text(csv, w, q, trimmedLength(q, v.size()));
      }
      case Kind::Number: return putNumber(w, p, width_);
      case Kind::Date: return width_ == 8 ? putDate(w, p) : putWideDate(w, p, bytes_);
      case Kind::Logical: return putLogical(w, p[0]);
      case Kind::Integer: return putInteger(w, f_.dbase7 ? dbase7Integer(p) : int32_t(le32(p)));
      case Kind::Currency: return putCurrency(w, int64_t(le64(p)));
      case Kind::Double: {
        uint64_t bits = le64(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return putDouble(w, f_.dbase7 ? dbase7Double(p) : d);
      }
      case Kind::DateTime: return putDateTimeField(w, f_, p);
      case Kind::Binary: {
        std::string_view v = f_.lengthBit >= 0 ? table_.varText(f_, record)
                                                : std::string_view(reinterpret_cast<const char*>(p), width_);
        return putHex(w, reinterpret_cast<const unsigned char*>(v.data()), v.size());
      }
      case Kind::Memo: {
        auto memo = table_.memo(std::string_view(reinterpret_cast<const char*>(p), width_));
        if (!memo || memo->bytes.empty()) return w;
        const auto* m = reinterpret_cast<const unsigned char*>(memo->bytes.data());
        const size_t n = memo->bytes.size();
        if (memo->binary || f_.type == 'G' || f_.type == 'P' || f_.type == 'W' || f_.type == 'B')
          return putHex(csv.reserve(w, 2 * n + 2 + rowRoom_), m, n);
        if (singleByte_) return putText(csv.reserve(w, 3 * n + 4 + rowRoom_), m, n, bytes_);
        return text(csv, w, m, n);
      }
      case Kind::Hidden: return w;
    }
    return w;
  }

 private:
  char* text(CsvOut& csv, char* w, const unsigned char* p, size_t n) {
    if (singleByte_) return putText(w, p, n, bytes_);
    std::string utf8 = table_.charset().toUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
    return putUtf8(csv.reserve(w, 2 * utf8.size() + 2 + rowRoom_), utf8);
  }

  const store::ForeignTable& table_;
  const Field& f_;
  const ByteTable& bytes_;
  const size_t& rowRoom_;
  Kind kind_;
  size_t at_, width_;
  bool nullable_;
  bool singleByte_;
};

// The rows of a run of records.
class RowWriter {
 public:
  explicit RowWriter(const store::ForeignTable& table) : table_(table), bytes_(table.charset()) {
    for (const Field& f : table.fields())
      if (f.kind != Kind::Hidden) writers_.emplace_back(table, f, bytes_, rowRoom_);
    rowRoom_ = 2 * writers_.size() + 4;  // commas, a pair of quotes for one empty column, CRLF
    for (const FieldWriter& fw : writers_) rowRoom_ += fw.room();
  }

  // The most a row of fields without memos takes.
  size_t rowRoom() const { return rowRoom_; }

  // Appends the CSV rows of the live records among `count` records at `records` to `csv`,
  // from `at`; answers where they end.
  char* rows(CsvOut& csv, char* w, const char* records, size_t count) {
    const size_t length = table_.recordLength();
    const bool oneColumn = writers_.size() == 1;
    for (size_t r = 0; r < count; ++r) {
      const char* rec = records + r * length;
      if (rec[0] == '*') continue;
      w = csv.reserve(w, rowRoom_);
      for (size_t i = 0; i < writers_.size(); ++i) {
        if (i) *w++ = ',';
        const size_t start = csv.position(w);
        w = writers_[i].write(csv, w, rec);
        // A row of one empty field would be an empty line, which CSV readers skip.
        if (oneColumn && csv.position(w) == start) {
          *w++ = '"';
          *w++ = '"';
        }
      }
      *w++ = '\r';
      *w++ = '\n';
    }
    return w;
  }

 private:
  const store::ForeignTable& table_;
  const ByteTable bytes_;
  size_t rowRoom_ = 0;
  std::vector<FieldWriter> writers_;
};

void put(std::FILE* out, std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    throw SetupError(std::string("Не удалось записать CSV: ") + platform::systemErrorText(errno));
}

// The records go in runs of about a megabyte. Runs after the first are read and turned into
// CSV by a few threads side by side, each into a buffer of its own; the rows go out in order.
constexpr size_t kRunBytes = size_t(1) << 20;
constexpr size_t kSlack = 16;  // trimmedLength reads this far past a field
constexpr unsigned kMaxThreads = 4;

struct Run {
  CsvOut csv;
  size_t length = 0;
  bool ready = false;
  std::exception_ptr error;
};

void dumpRuns(const store::ForeignTable& table, std::FILE* out) {
  const size_t perRun = std::max<size_t>(1, kRunBytes / table.recordLength());
  const size_t runs = (size_t(table.recordCount()) + perRun - 1) / perRun;
  const unsigned threads = unsigned(std::min<size_t>({std::max(1u, std::thread::hardware_concurrency()), kMaxThreads, runs}));
  auto convert = [&](size_t run, RowWriter& rows, std::vector<char>& input, Run& into) {
    const uint32_t first = uint32_t(run * perRun);
    const size_t count = std::min<size_t>(perRun, table.recordCount() - first);
    if (input.size() < count * table.recordLength() + kSlack) input.resize(count * table.recordLength() + kSlack);
    table.readRecords(first, count, input.data());
    // Room for rows half again as long as the records: CSV of Russian text mostly is.
    char* end = rows.rows(into.csv, into.csv.begin(count * table.recordLength() * 3 / 2 + rows.rowRoom()), input.data(), count);
    into.length = into.csv.position(end);
  };
  if (threads <= 1) {
    RowWriter rows(table);
    std::vector<char> input;
    Run one;
    for (size_t run = 0; run < runs; ++run) {
      convert(run, rows, input, one);
      put(out, one.csv.text(one.length));
    }
    return;
  }

  // Each run has its slot in a ring of twice as many slots as threads: a thread takes the
  // next run when the writer has emptied that run's slot.
  std::vector<Run> slots(2 * threads);
  std::mutex mutex;
  std::condition_variable changed;
  size_t nextRun = 0, written = 0;
  bool stop = false;
  auto work = [&] {
    RowWriter rows(table);
    std::vector<char> input;
    for (;;) {
      size_t run;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || nextRun >= runs || nextRun < written + slots.size(); });
        if (stop || nextRun >= runs) return;
        run = nextRun++;
      }
      Run& slot = slots[run % slots.size()];
      try {
        convert(run, rows, input, slot);
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        slot.ready = true;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  std::exception_ptr failure;
  for (size_t run = 0; run < runs && !failure; ++run) {
    Run& slot = slots[run % slots.size()];
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return slot.ready; });
    }
    try {
      if (slot.error) std::rethrow_exception(slot.error);
      put(out, slot.csv.text(slot.length));
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard lock(mutex);
      slot.ready = false;
      written = run + 1;
    }
    changed.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string dumpCsv(const std::filesystem::path& path, std::FILE* out) {
  std::unique_ptr<store::ForeignTable> table = store::ForeignTable::open(path);
  if (std::none_of(table->fields().begin(), table->fields().end(), [](const Field& f) { return f.kind != Kind::Hidden; }))
    return "Таблица «" + path.string() + "» цела, но в ней нет ни одного поля (записей: " +
           std::to_string(table->recordCount()) + "): выводить нечего.";

  // The header row: the names in the table's own code page.
  CsvOut header;
  char* w = header.begin();
  bool firstName = true;
  for (const Field& f : table->fields()) {
    if (f.kind == Kind::Hidden) continue;
    if (!firstName) *(w = header.reserve(w, 1))++ = ',';
    firstName = false;
    w = putUtf8(header.reserve(w, 2 * f.name.size() + 2), f.name);
  }
  w = header.reserve(w, 2);
  *w++ = '\r';
  *w++ = '\n';
  put(out, header.text(w));

  dumpRuns(*table, out);
  if (std::fflush(out) != 0)
    throw SetupError(std::string("Не удалось записать CSV: ") + platform::systemErrorText(errno));
  return {};
}

}  // namespace setup
