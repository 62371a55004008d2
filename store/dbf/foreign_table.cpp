// The header of a table of any origin, taken as generously as other readers take it: field
// descriptors of 32 bytes (48 in dBASE 7) ended by 0x0D, LF, NUL or the end of the header,
// character fields wider than 255 (their width's high byte in the decimals byte), any width of
// number; then each field's kind, the code page and the memo file.
#include "store/dbf/foreign_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/system_error_text.h"

namespace store {
namespace {

constexpr size_t kFixedHeader = 32;
constexpr size_t kDbase7Header = 68;        // the fixed part, then the language driver's name
constexpr size_t kDescriptor = 32;
constexpr size_t kDbase7Descriptor = 48;

constexpr uint8_t kVfpSystemColumn = 0x01;   // field flags of Visual FoxPro, descriptor byte 18
constexpr uint8_t kVfpNullable = 0x02;

std::string label(const std::filesystem::path& p) { return "«" + p.string() + "»"; }

[[noreturn]] void damaged(const std::filesystem::path& p, const std::string& why) {
  throw TableRefused(TableRefused::Why::Damaged, "Файл таблицы " + label(p) + " повреждён (" + why + ").");
}

[[noreturn]] void notOurKind(const std::filesystem::path& p, const std::string& why) {
  throw TableRefused(TableRefused::Why::NotOurKind,
                     "Таблица " + label(p) + " цела, но такого вида таблиц программа не читает (" + why + ").");
}

uint32_t le32(std::string_view b, size_t o) {
  return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
         uint32_t(uint8_t(b[o + 3])) << 24;
}
uint16_t le16(std::string_view b, size_t o) { return uint16_t(uint8_t(b[o]) | uint8_t(b[o + 1]) << 8); }

bool isVisualFoxPro(uint8_t version) { return version == 0x30 || version == 0x31 || version == 0x32; }
bool isFoxPro(uint8_t version) { return isVisualFoxPro(version) || version == 0xF5 || version == 0xFB; }
bool isDbase7(uint8_t version) { return (version & 0x07) == 0x04; }

std::string hexByte(uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string readAt(int fd, const std::filesystem::path& path, uint64_t offset, size_t length) {
  std::string bytes(length, '\0');
  long long got = platform::readFullyAt(fd, bytes.data(), length, offset);
  if (got < 0)
    throw StoreError("Не удалось прочитать таблицу " + label(path) + ": " + platform::systemErrorText(errno) + ".");
  bytes.resize(size_t(got));
  return bytes;
}

}  // namespace

std::unique_ptr<ForeignTable> ForeignTable::open(const std::filesystem::path& path) {
  std::unique_ptr<ForeignTable> t(new ForeignTable());
  t->path_ = path;
  t->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (t->fd_ < 0) {
    if (errno == ENOENT) throw StoreError("Не найден файл таблицы " + label(path) + ".");
    throw StoreError("Не удалось открыть таблицу " + label(path) + ": " + platform::systemErrorText(errno) + ".");
  }
  // Read alongside the shop's program, never while another program packs the table.
  if (::flock(t->fd_, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    throw StoreError("Таблица " + label(path) + " занята другой программой.");
  struct stat st {};
  if (::fstat(t->fd_, &st) != 0)
    throw StoreError("Не удалось прочитать таблицу " + label(path) + ": " + platform::systemErrorText(errno) + ".");
  const uint64_t fileSize = uint64_t(st.st_size);
  std::string fixed = readAt(t->fd_, path, 0, kFixedHeader);
  if (fixed.size() < kFixedHeader) damaged(path, "файл короче заголовка");
  const size_t headerLength = le16(fixed, 8);
  t->readHeader(readAt(t->fd_, path, 0, std::max(headerLength, kFixedHeader)), fileSize);
  return t;
}

ForeignTable::~ForeignTable() {
  if (fd_ >= 0) ::close(fd_);
}

void ForeignTable::readHeader(const std::string& h, uint64_t fileSize) {
  version_ = uint8_t(h[0]);
  if (version_ == 0x02) notOurKind(path_, "таблица dBASE II");
  if (h[15] != 0) notOurKind(path_, "таблица зашифрована");
  headerLength_ = le16(h, 8);
  recordLength_ = le16(h, 10);
  if (headerLength_ <= kFixedHeader || headerLength_ > fileSize || h.size() < headerLength_)
    damaged(path_, "неверная длина заголовка");
  if (recordLength_ == 0) damaged(path_, "нулевая длина записи");

  // dBASE 7 has 48-byte descriptors after a longer fixed part; FoxPro and Clipper keep the
  // high byte of a long character field's width in its decimals byte. Of the readings, the
  // one whose fields fill the record is the table's.
  bool read = false;
  if (isDbase7(version_)) read = readFields(h, kDbase7Header, kDbase7Descriptor, false, true);
  if (!read) read = readFields(h, kFixedHeader, kDescriptor, true, true);
  if (!read) read = readFields(h, kFixedHeader, kDescriptor, false, false);
  // A table of no fields is sound when its records are the deletion flag alone.
  if (!read && !(fields_.empty() && recordLength_ == 1)) {
    if (fields_.empty()) damaged(path_, "нет ни одного поля, а длина записи " + std::to_string(recordLength_));
    damaged(path_, "длина записи не совпадает с полями");
  }
  // The header's count must fit the file: a count too big or a wrong record length would
  // print a short table or shifted rows as if they were the table.
  const uint64_t whole = (fileSize - headerLength_) / recordLength_;
  const uint32_t counted = le32(h, 4);
  if (counted > whole)
    damaged(path_, "в заголовке " + std::to_string(counted) + " записей по " + std::to_string(recordLength_) +
                       " байт, а в файле место только для " + std::to_string(whole));
  recordCount_ = counted;
  classify();
  chooseCharset(uint8_t(h[29]));
  openMemo();
  if (charsetChoice_ != CharsetChoice::Named) settleCharset();
  for (size_t i = 0; i < fields_.size(); ++i) fields_[i].name = charset_->toUtf8(rawNames_[i]);
  rawNames_.clear();
}

namespace {

// Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    if (uint8_t(s[i + 1]) < lo || uint8_t(s[i + 1]) > hi) return false;
    for (size_t k = 2; k <= n; ++k)
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

bool isAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
}

}  // namespace

// A table that names no code page, or one no converter here knows: its text, names and memos
// are read once. Text that is all well-formed UTF-8, and not plain ASCII, is UTF-8 (what
// LibreOffice writes by default); for a page we cannot convert, plain ASCII is read and any
// other byte refuses the table, naming the page.
void ForeignTable::settleCharset() {
  bool ascii = true, utf8 = true;
  auto look = [&](std::string_view bytes) {
    if (isAscii(bytes)) return;
    ascii = false;
    if (utf8 && !isUtf8(bytes)) utf8 = false;
  };
  for (const std::string& name : rawNames_) look(name);
  std::vector<char> run;
  const size_t perRun = std::max<size_t>(1, (size_t(1) << 20) / recordLength_);
  for (uint32_t first = 0; first < recordCount_ && (utf8 || charsetChoice_ == CharsetChoice::Unknown); first += uint32_t(perRun)) {
    const size_t count = std::min<size_t>(perRun, recordCount_ - first);
    run.resize(count * recordLength_);
    readRecords(first, count, run.data());
    for (size_t r = 0; r < count; ++r) {
      const char* record = run.data() + r * recordLength_;
      for (const Field& f : fields_) {
        if (f.kind == Kind::Text) look(std::string_view(record + 1 + f.offset, f.width));
        if (f.kind == Kind::VarText) look(varText(f, record));
        if (f.kind == Kind::Memo && (f.type == 'M')) {
          if (auto m = memo(std::string_view(record + 1 + f.offset, f.width)); m && !m->binary) look(m->bytes);
        }
      }
    }
    if (charsetChoice_ == CharsetChoice::Unknown && !ascii) break;
  }
  if (charsetChoice_ == CharsetChoice::Unknown) {
    if (!ascii)
      notOurKind(path_, "кодовая страница " + std::to_string(unknownPage_) + ", байт языка " + hexByte(driver_) +
                            ": в тексте есть буквы вне ASCII, а эту кодовую страницу программа не переводит");
    return;
  }
  if (!ascii && utf8) charset_ = platform::Charset::byCodePage(65001);
}

// The descriptors from `start`, `size` bytes each, up to a terminator or the end of the
// header; true when they fit the record length (fill it `exactly`, or leave bytes over).
bool ForeignTable::readFields(const std::string& h, size_t start, size_t size, bool longCharacters, bool exactly) {
  fields_.clear();
  rawNames_.clear();
  const bool dbase7 = size == kDbase7Descriptor;
  const size_t nameSize = dbase7 ? 32 : 11;
  const size_t typeAt = dbase7 ? 32 : 11, widthAt = dbase7 ? 33 : 16, decimalsAt = dbase7 ? 34 : 17;
  size_t offset = 0;
  int nextBit = 0;
  for (size_t at = start; at + size <= headerLength_; at += size) {
    const uint8_t first = uint8_t(h[at]);
    if (first == 0x0D || first == 0x0A || first == 0x00) break;
    Field f;
    const char* name = h.data() + at;
    rawNames_.emplace_back(name, strnlen(name, nameSize));
    f.type = h[at + typeAt];
    f.width = uint8_t(h[at + widthAt]);
    f.decimals = uint8_t(h[at + decimalsAt]);
    if (f.type == 'C' && longCharacters) {
      f.width += size_t(f.decimals) << 8;
      f.decimals = 0;
    }
    f.dbase7 = dbase7;
    f.offset = offset;
    offset += f.width;
    if (!dbase7 && isVisualFoxPro(version_)) {
      const uint8_t flags = uint8_t(h[at + 18]);
      if (flags & kVfpSystemColumn) f.kind = Kind::Hidden;
      const bool isNullFlags = upperAscii(rawNames_.back()) == "_NULLFLAGS";
      if ((f.type == 'V' || f.type == 'Q') && !isNullFlags) f.lengthBit = nextBit++;
      if ((flags & kVfpNullable) && !isNullFlags) f.nullBit = nextBit++;
    }
    fields_.push_back(f);
  }
  return !fields_.empty() && offset + 1 <= recordLength_ && (offset + 1 == recordLength_ || !exactly);
}

void ForeignTable::classify() {
  for (Field& f : fields_) {
    const std::string name = upperAscii(rawNames_[size_t(&f - fields_.data())]);
    if (name == "_NULLFLAGS") {
      f.kind = Kind::Hidden;
      nullFlags_ = &f;
    }
    if (f.kind == Kind::Hidden) continue;
    auto fixedWidth = [&](size_t w) {
      if (f.width != w)
        damaged(path_, "поле " + rawNames_[size_t(&f - fields_.data())] + " типа " + f.type + " шириной " +
                           std::to_string(f.width));
    };
    switch (f.type) {
      case 'C': f.kind = Kind::Text; break;
      case 'V': f.kind = Kind::VarText; break;
      case 'N': case 'F': f.kind = Kind::Number; break;
      case 'D': f.kind = f.width == 8 || f.width == 10 ? Kind::Date : Kind::Text; break;
      case 'L': f.kind = f.width == 1 ? Kind::Logical : Kind::Text; break;
      case 'M': case 'G': case 'P': case 'W': f.kind = Kind::Memo; break;
      case 'B':
        if (isVisualFoxPro(version_)) {
          fixedWidth(8);
          f.kind = Kind::Double;
        } else {
          f.kind = Kind::Memo;
        }
        break;
      case 'I': case '+': fixedWidth(4); f.kind = Kind::Integer; break;
      case 'Y': fixedWidth(8); f.kind = Kind::Currency; break;
      case 'O': fixedWidth(8); f.kind = Kind::Double; break;
      case 'T': case '@': fixedWidth(8); f.kind = Kind::DateTime; break;
      case 'Q': case '0': f.kind = Kind::Binary; break;
      default: {
        std::string type = f.type > ' ' && uint8_t(f.type) < 0x7F ? std::string(1, f.type) : hexByte(uint8_t(f.type));
        notOurKind(path_, "поле " + rawNames_[size_t(&f - fields_.data())] + " типа «" + type + "»");
      }
    }
  }
}

void ForeignTable::chooseCharset(uint8_t driver) {
  driver_ = driver;
  charsetChoice_ = CharsetChoice::Named;
  if (int page = platform::codePageOfLanguageDriver(driver)) {
    charset_ = platform::Charset::byCodePage(page);
    if (!charset_) {
      // Their lower half is ASCII, as in every page the drivers name: that much is read.
      charsetChoice_ = CharsetChoice::Unknown;
      unknownPage_ = page;
      charset_ = platform::Charset::byCodePage(1252);
    }
    return;
  }
  std::filesystem::path cpg = platform::findNoCase(path_.parent_path(), path_.stem().string() + ".cpg");
  if (auto text = platform::readFile(cpg)) {
    charset_ = platform::Charset::byName(*text);
    if (!charset_) {
      std::string name = *text;
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
      notOurKind(path_, "кодировка «" + name + "» из файла " + cpg.filename().string());
    }
    return;
  }
  charsetChoice_ = CharsetChoice::Guessed;
  charset_ = platform::Charset::byCodePage(1251);
}

void ForeignTable::openMemo() {
  bool needed = std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.kind == Kind::Memo; });
  if (!needed) return;
  const std::string stem = path_.stem().string();
  const auto dir = path_.parent_path();
  std::vector<std::string> names = {stem + ".dbt", stem + ".fpt"};
  if (isFoxPro(version_)) std::swap(names[0], names[1]);
  for (const std::string& name : names) {
    std::filesystem::path p = platform::findNoCase(dir, name);
    if (std::filesystem::exists(p)) {
      memo_ = MemoFile::open(p, version_);
      return;
    }
  }
  throw StoreError("Не найден файл примечаний «" + names[0] + "» таблицы " + label(path_) +
                   ": без него поля примечаний не прочитать.");
}

void ForeignTable::readRecords(uint32_t first, size_t count, char* into) const {
  if (uint64_t(first) + count > recordCount_) throw StoreError("Неверный номер записи таблицы.");
  const size_t bytes = count * recordLength_;
  const long long got = platform::readFullyAt(fd_, into, bytes, headerLength_ + uint64_t(first) * recordLength_);
  if (got < 0)
    throw StoreError("Не удалось прочитать таблицу " + label(path_) + ": " + platform::systemErrorText(errno) + ".");
  if (size_t(got) != bytes) damaged(path_, "файл укоротился при чтении");
}

bool ForeignTable::isNull(const Field& field, const char* record) const {
  if (field.nullBit < 0 || !nullFlags_ || size_t(field.nullBit / 8) >= nullFlags_->width) return false;
  const uint8_t flags = uint8_t(record[1 + nullFlags_->offset + size_t(field.nullBit / 8)]);
  return (flags >> (field.nullBit % 8)) & 1;
}

std::string_view ForeignTable::varText(const Field& field, const char* record) const {
  std::string_view bytes(record + 1 + field.offset, field.width);
  if (field.lengthBit < 0 || !nullFlags_ || size_t(field.lengthBit / 8) >= nullFlags_->width || field.width == 0)
    return bytes;
  const uint8_t flags = uint8_t(record[1 + nullFlags_->offset + size_t(field.lengthBit / 8)]);
  if (!((flags >> (field.lengthBit % 8)) & 1)) return bytes;
  return bytes.substr(0, std::min<size_t>(uint8_t(bytes.back()), field.width - 1));
}

std::optional<MemoFile::Memo> ForeignTable::memo(std::string_view bytes) const {
  if (!memo_) return std::nullopt;
  uint32_t block = 0;
  if (bytes.size() == 4) {
    block = le32(bytes, 0);
  } else {
    size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
    for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) block = block * 10 + uint32_t(bytes[i] - '0');
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\0')) ++i;
    if (i != bytes.size()) return std::nullopt;
  }
  return memo_->read(block);
}

}  // namespace store
