// The dBASE table file: header parsing with every check that keeps a damaged file from being
// written to, records in memory, writes in place, OS locks and the pack by rename.
#include "store/dbf/dbf_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/durable_io.h"
#include "platform/files.h"
#include "platform/region_lock.h"
#include "platform/system_error_text.h"
#include "store/dbf/dbf_format.h"
#include "store/store_error.h"
#include "store/dbf/temp_sweep.h"
#include "store/values/text_fold.h"

namespace store {
namespace {

std::string fileLabel(const std::filesystem::path& path) { return "«" + path.string() + "»"; }

[[noreturn]] void fail(const std::string& message) { throw StoreError(message); }

[[noreturn]] void failSystem(const std::string& action, const std::filesystem::path& path, int err) {
  fail(action + " " + fileLabel(path) + ": " + platform::systemErrorText(err) + ".");
}

[[noreturn]] void damaged(const std::filesystem::path& path, const std::string& why) {
  fail("Файл таблицы " + fileLabel(path) + " повреждён (" + why + "); он не будет изменён.");
}

// A sound table the shop's store does not take (a field type or width of another program).
[[noreturn]] void notOurKind(const std::filesystem::path& path, const std::string& why) {
  fail("Таблица " + fileLabel(path) + " цела, но такого вида таблиц программа не читает (" + why +
       "); она не будет изменена.");
}

uint32_t get32(const std::string& b, size_t off) {
  return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 |
         uint32_t(uint8_t(b[off + 2])) << 16 | uint32_t(uint8_t(b[off + 3])) << 24;
}
uint16_t get16(const std::string& b, size_t off) {
  return uint16_t(uint8_t(b[off]) | uint8_t(b[off + 1]) << 8);
}
void put32(std::string& b, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[off + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
void put16(std::string& b, size_t off, uint16_t v) {
  b[off] = char(v & 0xFF);
  b[off + 1] = char(v >> 8);
}

bool knownVersion(uint8_t v) {
  switch (v) {
    case 0x03: case 0x04: case 0x05: case 0x30: case 0x31: case 0x43: case 0x63:
    case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
      return true;
    default:
      return false;
  }
}

bool validWidth(FieldType type, int width) {
  switch (type) {
    case FieldType::Character: return width >= 1 && width <= 254;
    case FieldType::Numeric:
    case FieldType::Float: return width >= 1 && width <= 32;
    case FieldType::Date: return width == 8;
    case FieldType::Logical: return width == 1;
    case FieldType::Memo: return width == 10 || width == 4;
  }
  return false;
}

void putDate(std::string& header, const Date& today) {
  header[dbf::kOffUpdateYear] = char(std::clamp(today.year - 1900, 0, 255));
  header[dbf::kOffUpdateMonth] = char(today.month);
  header[dbf::kOffUpdateDay] = char(today.day);
}

// The code page of a table: its language driver byte, else a .cpg file beside it, else the
// shop's own Windows-1251.
const platform::CodePage& pageOf(const std::filesystem::path& path, uint8_t driver) {
  if (const platform::CodePage* page = platform::CodePage::forLanguageDriver(driver)) return *page;
  std::filesystem::path cpg = platform::findNoCase(path.parent_path(), path.stem().string() + ".cpg");
  if (auto text = platform::readFile(cpg)) {
    if (const platform::CodePage* page = platform::CodePage::byName(*text)) return *page;
    fail("Кодировка «" + std::string(trimRight(*text)) + "» таблицы " + fileLabel(path) +
         " не поддерживается.");
  }
  return platform::CodePage::windows1251();
}

// Up to `length` bytes from `offset` into `out`; fewer only at the end of the file.
size_t readInto(int fd, const std::filesystem::path& path, uint64_t offset, char* out, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, out + got, length - got, off_t(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      failSystem("Не удалось прочитать таблицу", path, errno);
    }
    if (n == 0) break;
    got += size_t(n);
  }
  return got;
}

std::string readAt(int fd, const std::filesystem::path& path, uint64_t offset, uint64_t length) {
  std::string bytes(size_t(length), '\0');
  bytes.resize(readInto(fd, path, offset, bytes.data(), bytes.size()));
  return bytes;
}

void writeAllAt(int fd, std::string_view bytes, uint64_t offset, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t n = platform::durable::writeAt(fd, bytes.data(), bytes.size(), off_t(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      failSystem("Не удалось записать таблицу", path, errno);
    }
    bytes.remove_prefix(size_t(n));
    offset += uint64_t(n);
  }
}

void syncFd(int fd, const std::filesystem::path& path) {
  if (platform::durable::fdatasync(fd) != 0) failSystem("Не удалось сохранить таблицу на диск", path, errno);
}

void syncDir(const std::filesystem::path& dir) {
  (void)platform::durable::syncFolder(dir);
}

// The lock bytes of dBASE engines on Unix: the header at 4026531838, the append at the byte
// after it, record n (from 1) at 4026531838 - n. They lie far beyond any table's end.
constexpr off_t kLockHeader = 4026531838LL;
// How long a write waits for another program's lock before it gives up.
constexpr int kLockWaitMs = 2000;

std::string busyText(const std::filesystem::path& path) {
  return "Таблицу " + fileLabel(path) + " сейчас записывает другая программа; изменения не сохранены. Повторите.";
}

std::string buildHeader(const std::vector<FieldDef>& fields, const Date& today) {
  size_t headerLength = dbf::kHeaderSize + dbf::kDescriptorSize * fields.size() + 1;
  size_t recordLength = 1;
  for (const FieldDef& f : fields) recordLength += size_t(f.width);
  std::string h(headerLength, '\0');
  h[dbf::kOffVersion] = char(dbf::kVersionDbase3);
  putDate(h, today);
  put32(h, dbf::kOffRecordCount, 0);
  put16(h, dbf::kOffHeaderLength, uint16_t(headerLength));
  put16(h, dbf::kOffRecordLength, uint16_t(recordLength));
  h[dbf::kOffLanguageDriver] = char(dbf::kDriverWindows1251);
  size_t off = dbf::kHeaderSize;
  for (const FieldDef& f : fields) {
    std::string name = f.name.substr(0, dbf::kFieldNameSize - 1);
    std::memcpy(&h[off + dbf::kOffFieldName], name.data(), name.size());
    h[off + dbf::kOffFieldType] = char(f.type);
    h[off + dbf::kOffFieldLength] = char(f.width);
    h[off + dbf::kOffFieldDecimals] = char(f.decimals);
    off += dbf::kDescriptorSize;
  }
  h[off] = char(dbf::kDescriptorEnd);
  return h;
}

}  // namespace

std::unique_ptr<DbfFile> DbfFile::open(const std::filesystem::path& path, Mode mode) {
  std::unique_ptr<DbfFile> file(new DbfFile());
  file->openFile(path, mode);
  file->load();
  return file;
}

// The lock is taken on the file the path names when it is opened; a pack of another copy of
// the program may rename a new file over it meanwhile, so the path is looked at again once
// the lock is ours, and the new file opened and locked in its turn.
void DbfFile::openFile(const std::filesystem::path& path, Mode mode) {
  for (int attempt = 0;; ++attempt) {
    openAndLock(path, mode);
    struct stat held {}, named {};
    if (::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &named) != 0 ||
        (held.st_dev == named.st_dev && held.st_ino == named.st_ino) || attempt >= 20)
      return;
    platform::durable::close(fd_);
    fd_ = -1;
  }
}

void DbfFile::openAndLock(const std::filesystem::path& path, Mode mode) {
  path_ = path;
  mode_ = mode;
  writable_ = true;
  int fd = platform::durable::openFile(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = platform::durable::openFile(path.c_str(), O_RDONLY | O_CLOEXEC);
    writable_ = false;
  }
  if (fd < 0) {
    if (errno == ENOENT) fail("Не найден файл таблицы " + fileLabel(path) + ".");
    failSystem("Не удалось открыть таблицу", path, errno);
  }
  fd_ = fd;
  if (::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    int err = errno;
    platform::durable::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK)
      fail("Таблица " + fileLabel(path) + " занята другой программой" +
           (mode == Mode::Exclusive ? " (для сжатия она нужна одной этой программе)." : "."));
    failSystem("Не удалось заблокировать таблицу", path, err);
  }
  if (mode == Mode::Exclusive && writable_) {
    sweepTableLeftovers(path, fd_);
    // A table every user could write (made under umask 000 by an older run) is written by its
    // owner alone from now on, as a rewrite would leave it; the pack of a table with nothing
    // deleted no longer rewrites it.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && platform::keptMode(st.st_mode) != (st.st_mode & 07777))
      (void)!::fchmod(fd_, platform::keptMode(st.st_mode));
  }
}

void DbfFile::reload() {
  struct stat held {}, named {};
  if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
      (held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
    platform::durable::close(fd_);
    fd_ = -1;
    openFile(path_, mode_);
  }
  load();
}

void DbfFile::load() {
  flagSuspended_ = false;
  carried_ = false;
  stampKnown_ = true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) failSystem("Не удалось прочитать таблицу", path_, errno);
  ownStamp_ = platform::stampOf(fd_);
  releasedStamp_.reset();
  uint64_t fileSize = uint64_t(st.st_size);
  fields_.clear();
  data_.reset(0);
  // The header first (its length is in its fixed part), then the records straight into place.
  std::string header = readAt(fd_, path_, 0, std::min<uint64_t>(fileSize, 65536));
  readHeader(header, fileSize);
  const size_t length = size_t(recordCount_) * recordLength_;
  data_.reset(length);
  // A few megabytes at a time, the deleted marks of each piece counted while it is fresh in
  // the cache.
  const size_t piece = std::max<size_t>(1, (size_t(4) << 20) / recordLength_) * recordLength_;
  deletedCount_ = 0;
  for (size_t at = 0; at < length; at += piece) {
    const size_t n = std::min(piece, length - at);
    if (readInto(fd_, path_, headerLength_ + at, data_.data() + at, n) != n) damaged(path_, "файл укоротился при чтении");
    for (size_t r = at; r < at + n; r += recordLength_) deletedCount_ += data_.data()[r] == dbf::kDeleted ? 1 : 0;
  }
  unsynced_ = false;
}

bool DbfFile::release() {
  if (fd_ < 0) return releasedStamp_.has_value();
  sync();
  setBatch(false);
  std::optional<platform::FileStamp> now = platform::stampOf(fd_);
  // Our own header as the file holds it: a program that wrote the file behind our back
  // shows here too, even where its write left the stamp as it was.
  const bool ours = !carried_ && now && now == ownStamp_ && readAt(fd_, path_, 0, header_.size()) == header_;
  carried_ = false;
  platform::durable::close(fd_);
  fd_ = -1;
  releasedStamp_.reset();
  if (ours && platform::settle(*now)) releasedStamp_ = now;
  return releasedStamp_.has_value();
}

bool DbfFile::reacquire(const std::filesystem::path& path, Mode mode) {
  const std::filesystem::path before = path_;
  std::optional<platform::FileStamp> released = std::move(releasedStamp_);
  releasedStamp_.reset();
  openFile(path, mode);
  try {
    if (released && path == before && platform::stampOf(fd_) == released &&
        readAt(fd_, path_, 0, header_.size()) == header_) {
      ownStamp_ = released;
      stampKnown_ = true;
      return true;
    }
  } catch (...) {
    platform::durable::close(fd_);
    fd_ = -1;
    throw;
  }
  return false;
}

void DbfFile::readHeader(const std::string& bytes, uint64_t fileSize) {
  if (bytes.size() < dbf::kHeaderSize + dbf::kDescriptorSize + 1) damaged(path_, "файл короче заголовка");
  if (!knownVersion(uint8_t(bytes[dbf::kOffVersion]))) damaged(path_, "неизвестная версия формата");
  if (bytes[dbf::kOffEncryption] != 0) fail("Таблица " + fileLabel(path_) + " зашифрована; такие таблицы не поддерживаются.");
  headerLength_ = get16(bytes, dbf::kOffHeaderLength);
  recordLength_ = get16(bytes, dbf::kOffRecordLength);
  if (headerLength_ < dbf::kHeaderSize + dbf::kDescriptorSize + 1 || headerLength_ > bytes.size())
    damaged(path_, "неверная длина заголовка");

  size_t off = dbf::kHeaderSize;
  size_t fieldsLength = 0;
  bool terminated = false;
  while (off < headerLength_) {
    if (uint8_t(bytes[off]) == dbf::kDescriptorEnd) {
      terminated = true;
      break;
    }
    if (off + dbf::kDescriptorSize > headerLength_) break;
    FieldInfo f;
    const char* nameStart = &bytes[off + dbf::kOffFieldName];
    f.name.assign(nameStart, strnlen(nameStart, dbf::kFieldNameSize));
    f.type = FieldType(bytes[off + dbf::kOffFieldType]);
    f.width = uint8_t(bytes[off + dbf::kOffFieldLength]);
    f.decimals = uint8_t(bytes[off + dbf::kOffFieldDecimals]);
    f.offset = fieldsLength;
    bool nameOk = !f.name.empty() &&
                  std::all_of(f.name.begin(), f.name.end(), [](char c) { return c > ' ' && uint8_t(c) < 0x7F; });
    if (!nameOk) damaged(path_, "неверное имя поля");
    if (!validWidth(f.type, f.width)) {
      // Types and widths other programs write are not damage: Visual FoxPro's I or Y, a text
      // of 255, a number of 40 digits.
      const char t = char(f.type);
      const bool known = validWidth(f.type, 1) || validWidth(f.type, 8) || validWidth(f.type, 10);
      const bool otherProgram = known ? (f.type == FieldType::Character && f.width == 255) ||
                                            ((f.type == FieldType::Numeric || f.type == FieldType::Float) &&
                                             f.width > 32)
                                      : t > ' ' && uint8_t(t) < 0x7F && f.width > 0;
      if (otherProgram)
        notOurKind(path_, "поле " + f.name + " типа «" + std::string(1, t) + "» шириной " + std::to_string(f.width));
      damaged(path_, "поле " + f.name + " неизвестного типа или ширины");
    }
    if ((f.type == FieldType::Numeric || f.type == FieldType::Float) && f.decimals >= f.width && f.decimals != 0)
      damaged(path_, "поле " + f.name + " с неверным числом знаков");
    fieldsLength += size_t(f.width);
    fields_.push_back(std::move(f));
    off += dbf::kDescriptorSize;
  }
  if (!terminated) damaged(path_, "нет конца описания полей");
  if (fields_.empty()) damaged(path_, "нет ни одного поля");
  if (recordLength_ != fieldsLength + 1) damaged(path_, "длина записи не совпадает с полями");

  uint32_t declared = get32(bytes, dbf::kOffRecordCount);
  uint64_t whole = (fileSize - headerLength_) / recordLength_;
  recordCount_ = uint32_t(std::min<uint64_t>(declared, whole));
  codePage_ = &pageOf(path_, uint8_t(bytes[dbf::kOffLanguageDriver]));
  header_ = bytes.substr(0, headerLength_);
  wantedFlags_.assign(1 + fields_.size(), '\0');
}

void DbfFile::create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                     const Date& today, unsigned mode) {
  if (fields.empty()) fail("Таблица без полей не может быть создана.");
  std::string bytes = buildHeader(fields, today);
  bytes.push_back(char(dbf::kEndOfFile));
  // Written under a temporary name and linked into place, so the table either exists whole
  // or not at all, and an existing table is never replaced.
  std::filesystem::path temp = path;
  temp += ".new";
  int fd = platform::durable::openFile(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) failSystem("Не удалось создать таблицу", path, errno);
  try {
    writeAllAt(fd, bytes, 0, path);
    if (platform::durable::fsync(fd) != 0) failSystem("Не удалось создать таблицу", path, errno);
  } catch (...) {
    platform::durable::close(fd);
    platform::durable::unlink(temp.c_str());
    throw;
  }
  platform::durable::close(fd);
  if (platform::durable::link(temp.c_str(), path.c_str()) == 0) {
    platform::durable::unlink(temp.c_str());
  } else {
    int err = errno;
    // A file system without hard links (a FAT flash drive): check, then rename.
    bool noLinks = err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK;
    struct stat st {};
    if (noLinks && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT && platform::durable::rename(temp.c_str(), path.c_str()) == 0) {
      err = 0;
    } else if (noLinks && ::lstat(path.c_str(), &st) == 0) {
      err = EEXIST;
    }
    if (err != 0) {
      platform::durable::unlink(temp.c_str());
      if (err == EEXIST) fail("Таблица " + fileLabel(path) + " уже существует.");
      failSystem("Не удалось создать таблицу", path, err);
    }
  }
  syncDir(path.parent_path());
}

DbfFile::~DbfFile() {
  if (fd_ >= 0) platform::durable::close(fd_);
}

void DbfFile::pwriteAll(std::string_view bytes, uint64_t offset) { writeAllAt(fd_, bytes, offset, path_); }

void DbfFile::requireWritableFile() const {
  if (!writable_) fail("Таблица " + fileLabel(path_) + " открыта только для чтения; изменения не сохранены.");
}

uint8_t DbfFile::languageDriver() const { return uint8_t(header_[dbf::kOffLanguageDriver]); }
bool DbfFile::indexFlag() const { return header_[dbf::kOffMdxFlag] != 0; }

void DbfFile::applyIndexFlags(std::string& h) const {
  h[dbf::kOffMdxFlag] = flagSuspended_ ? '\0' : wantedFlags_[0];
  for (size_t i = 0; i < fields_.size(); ++i)
    h[dbf::kHeaderSize + dbf::kDescriptorSize * i + dbf::kOffFieldMdxFlag] = wantedFlags_[1 + i];
}

// Our header after a write: today's date, the record count, and the production index flags
// as the table wants them (cleared unless an index file is kept current beside the table).
void DbfFile::writeHeaderFields(const Date& today) {
  std::string h = header_;
  putDate(h, today);
  put32(h, dbf::kOffRecordCount, recordCount_);
  applyIndexFlags(h);
  // An edit on the day of the last one leaves the header as the file has it.
  if (h == header_) return;
  bool descriptorsChanged = h.compare(dbf::kHeaderSize, std::string::npos, header_, dbf::kHeaderSize) != 0;
  pwriteAll(std::string_view(h).substr(0, descriptorsChanged ? h.size() : dbf::kHeaderSize), 0);
  header_ = std::move(h);
}

void DbfFile::setIndexFlags(bool tableFlag, const std::vector<bool>& fieldFlags) {
  wantedFlags_[0] = char(tableFlag ? 1 : 0);
  for (size_t i = 0; i < fields_.size(); ++i) wantedFlags_[1 + i] = char(i < fieldFlags.size() && fieldFlags[i] ? 1 : 0);
  std::string h = header_;
  applyIndexFlags(h);
  if (h == header_) return;
  if (!writable_) fail("Таблица " + fileLabel(path_) + " открыта только для чтения; изменения не сохранены.");
  pwriteAll(h, 0);
  header_ = std::move(h);
  unsynced_ = true;
  noteOwnWrite();
}

void DbfFile::suspendIndexFlag() {
  if (flagSuspended_) return;
  flagSuspended_ = true;
  if (header_[dbf::kOffMdxFlag] == 0) return;
  requireWritableFile();
  header_[dbf::kOffMdxFlag] = 0;
  pwriteAll(std::string_view(header_).substr(dbf::kOffMdxFlag, 1), dbf::kOffMdxFlag);
  unsynced_ = true;
  noteOwnWrite();
  syncFd(fd_, path_);
  unsynced_ = false;
}

void DbfFile::resumeIndexFlag() {
  if (!flagSuspended_) return;
  flagSuspended_ = false;
  if (fd_ < 0 || header_[dbf::kOffMdxFlag] == wantedFlags_[0]) return;
  header_[dbf::kOffMdxFlag] = wantedFlags_[0];
  pwriteAll(std::string_view(header_).substr(dbf::kOffMdxFlag, 1), dbf::kOffMdxFlag);
  noteOwnWrite();
}

void DbfFile::noteOwnWrite() {
  stampKnown_ = !batch_;
  if (stampKnown_) ownStamp_ = platform::stampOf(fd_);
}

void DbfFile::setBatch(bool on) {
  batch_ = on;
  if (!on && !stampKnown_ && fd_ >= 0) noteOwnWrite();
}

namespace {

// The header with the production index flags left out, which other programs may write back
// as they found them: what remains must be ours for the records to line up.
bool sameLayout(const std::string& a, const std::string& b, size_t fields) {
  if (a.size() != b.size()) return false;
  if (a.compare(dbf::kOffHeaderLength, 4, b, dbf::kOffHeaderLength, 4) != 0) return false;
  for (size_t i = 0; i < fields; ++i) {
    const size_t at = dbf::kHeaderSize + dbf::kDescriptorSize * i;
    if (a.compare(at, dbf::kOffFieldMdxFlag, b, at, dbf::kOffFieldMdxFlag) != 0) return false;
  }
  return true;
}

}  // namespace

std::optional<DbfFile::OutsideChanges> DbfFile::changesInHeldFile() {
  const std::filesystem::path named = path_;
  path_.clear();  // no name to look at: the file we hold is all there is
  try {
    auto changes = outsideChanges(SIZE_MAX, true);
    path_ = named;
    return changes;
  } catch (...) {
    path_ = named;
    throw;
  }
}

std::optional<DbfFile::OutsideChanges> DbfFile::outsideChanges(size_t most, bool force) {
  if (!force && !stampKnown_ && readAt(fd_, path_, 0, header_.size()) == header_) return std::nullopt;
  std::optional<platform::FileStamp> now = path_.empty() ? std::nullopt : platform::stampOf(path_);
  if (!now) now = platform::stampOf(fd_);  // the name is gone: the file we hold is all there is
  OutsideChanges c;
  if (now && ownStamp_ && (now->device != ownStamp_->device || now->inode != ownStamp_->inode)) {
    c.wholesale = true;
    return c;
  }
  std::string head = readAt(fd_, path_, 0, header_.size());
  if (!force && now == ownStamp_ && head == header_) return std::nullopt;
  if (!sameLayout(head, header_, fields_.size())) {
    c.wholesale = true;
    return c;
  }
  // Another program's append may have counted its record before writing it: a moment is
  // given for the record to arrive.
  uint64_t whole = 0;
  uint32_t declared = 0;
  for (int waited = 0;; ++waited) {
    declared = get32(head, dbf::kOffRecordCount);
    const uint64_t size = now ? uint64_t(now->size) : 0;
    whole = size > headerLength_ ? (size - headerLength_) / recordLength_ : 0;
    if (declared <= whole || waited >= 20) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    now = platform::stampOf(fd_);
    head = readAt(fd_, path_, 0, header_.size());
    if (!sameLayout(head, header_, fields_.size())) {
      c.wholesale = true;
      return c;
    }
  }
  const uint32_t count = uint32_t(std::min<uint64_t>(declared, whole));
  if (count < recordCount_) {
    c.wholesale = true;
    return c;
  }
  if (count - recordCount_ > most) {
    c.wholesale = true;
    return c;
  }
  c.stamp = now;
  // Ours compared record by record, a few megabytes at a time.
  const size_t ours = size_t(recordCount_) * recordLength_;
  const size_t piece = std::max<size_t>(1, (size_t(4) << 20) / recordLength_) * recordLength_;
  std::string buffer(std::min(piece, ours), '\0');
  for (size_t at = 0; at < ours; at += piece) {
    const size_t n = std::min(piece, ours - at);
    if (readInto(fd_, path_, headerLength_ + at, buffer.data(), n) != n) {
      c.wholesale = true;
      return c;
    }
    for (size_t r = 0; r < n; r += recordLength_) {
      if (std::memcmp(buffer.data() + r, data_.data() + at + r, recordLength_) == 0) continue;
      if (c.changed.size() >= most) {
        c.wholesale = true;
        return c;
      }
      c.changed.push_back(uint32_t((at + r) / recordLength_));
      c.changedBytes.append(buffer.data() + r, recordLength_);
    }
  }
  const size_t added = size_t(count - recordCount_) * recordLength_;
  c.appendedBytes = readAt(fd_, path_, headerLength_ + ours, added);
  if (c.appendedBytes.size() != added) c.wholesale = true;
  c.header = std::move(head);
  return c;
}

void DbfFile::takeRecord(uint32_t record, std::string_view bytes) {
  deletedCount_ += (bytes[0] == dbf::kDeleted ? 1 : 0) - (isDeleted(record) ? 1 : 0);
  std::memcpy(data_.data() + size_t(record) * recordLength_, bytes.data(), recordLength_);
}

uint32_t DbfFile::takeAppended(std::string_view bytes) {
  data_.append(bytes);
  if (bytes[0] == dbf::kDeleted) ++deletedCount_;
  return recordCount_++;
}

void DbfFile::takeHeader(const OutsideChanges& changes) {
  header_ = changes.header;
  ownStamp_ = changes.stamp;
  stampKnown_ = true;
  // A header written back as another program found it may claim an index we are writing.
  if (flagSuspended_ && header_[dbf::kOffMdxFlag] != 0) {
    flagSuspended_ = false;
    suspendIndexFlag();
  }
}

bool DbfFile::endsWhereWeThink() const {
  // The count as we last read or wrote it: a table whose count never matched its records
  // (one cut short, one with junk after them) is still ours to append to.
  const std::string head = readAt(fd_, path_, 0, dbf::kHeaderSize);
  return head.size() == dbf::kHeaderSize && get32(head, dbf::kOffRecordCount) == get32(header_, dbf::kOffRecordCount);
}

bool DbfFile::recordOnDiskIsOurs(uint32_t record) const {
  const std::string onDisk = readAt(fd_, path_, headerLength_ + uint64_t(record) * recordLength_, recordLength_);
  return onDisk == recordBytes(record);
}


void DbfFile::writeRecord(uint32_t record, std::string_view bytes, const Date& today) {
  requireWritableFile();
  if (record >= recordCount_ || bytes.size() != recordLength_) fail("Неверный номер записи таблицы.");
  // The record and the header locked as dBASE engines lock them; under the lock the record
  // must still be the one we hold, or another program's edit would be written over.
  std::optional<platform::RegionLocks> locks;
  if (mode_ == Mode::Shared) {
    locks.emplace(fd_, std::initializer_list<platform::RegionLocks::Range>{{kLockHeader, 1}, {kLockHeader - off_t(record) - 1, 1}},
                  kLockWaitMs);
    if (!locks->held()) fail(busyText(path_));
    if (!recordOnDiskIsOurs(record))
      fail("Запись таблицы " + fileLabel(path_) + " только что изменила другая программа; изменения не сохранены. "
           "Откройте запись заново и повторите.");
    // The header goes back with the write: it must not take back another program's append.
    if (!endsWhereWeThink())
      fail("В таблицу " + fileLabel(path_) + " только что добавила запись другая программа; изменения не сохранены. "
           "Повторите сохранение.");
  }
  uint64_t offset = headerLength_ + uint64_t(record) * recordLength_;
  pwriteAll(bytes, offset);
  unsynced_ = true;
  try {
    writeHeaderFields(today);
  } catch (...) {
    // The post fails as a whole: the old record goes back to the file, as far as it can.
    (void)!platform::durable::writeAt(fd_, recordBytes(record).data(), recordLength_, off_t(offset));
    throw;
  }
  deletedCount_ += (bytes[0] == dbf::kDeleted ? 1 : 0) - (isDeleted(record) ? 1 : 0);
  std::memcpy(data_.data() + size_t(record) * recordLength_, bytes.data(), recordLength_);
  noteOwnWrite();
}

uint32_t DbfFile::appendRecord(std::string_view bytes, const Date& today) {
  requireWritableFile();
  if (bytes.size() != recordLength_) fail("Неверная длина записи таблицы.");
  // The header and the append locked as dBASE engines lock them; under the lock the table
  // must still end where we think, or our record would land on another program's.
  std::optional<platform::RegionLocks> locks;
  if (mode_ == Mode::Shared) {
    locks.emplace(fd_,
                  std::initializer_list<platform::RegionLocks::Range>{
                      {kLockHeader, 1}, {kLockHeader + 1, 1}, {kLockHeader - off_t(recordCount_) - 1, 1}},
                  kLockWaitMs);
    if (!locks->held()) fail(busyText(path_));
    if (!endsWhereWeThink())
      fail("В таблицу " + fileLabel(path_) + " только что добавила запись другая программа; запись не сохранена. "
           "Повторите сохранение.");
  }
  uint64_t end = headerLength_ + uint64_t(recordCount_) * recordLength_;
  std::string out(bytes);
  out.push_back(char(dbf::kEndOfFile));
  bool counted = false;
  try {
    pwriteAll(out, end);
    unsynced_ = true;
    ++recordCount_;
    counted = true;
    writeHeaderFields(today);
  } catch (...) {
    // Nothing counted beyond the old records: cut off what may have reached the file.
    if (counted) --recordCount_;
    if (platform::durable::truncate(fd_, off_t(end)) == 0) {
      char eof = char(dbf::kEndOfFile);
      (void)!platform::durable::writeAt(fd_, &eof, 1, off_t(end));
    }
    throw;
  }
  data_.append(bytes);
  if (bytes[0] == dbf::kDeleted) ++deletedCount_;
  noteOwnWrite();
  return recordCount_ - 1;
}

void DbfFile::setDeleted(uint32_t record, bool deleted, const Date& today) {
  if (record >= recordCount_) fail("Неверный номер записи таблицы.");
  std::string bytes(recordBytes(record));
  bytes[0] = char(deleted ? dbf::kDeleted : dbf::kLive);
  writeRecord(record, bytes, today);
}

void DbfFile::sync() {
  if (!unsynced_) return;
  syncFd(fd_, path_);
  unsynced_ = false;
  ownStamp_ = platform::stampOf(fd_);
  stampKnown_ = true;
}

void DbfFile::pack(const Date& today, std::vector<uint32_t>* newNumber) {
  requireWritableFile();
  if (mode_ != Mode::Exclusive)
    fail("Таблицу " + fileLabel(path_) + " можно сжать только при монопольном доступе.");
  if (newNumber) newNumber->clear();
  if (deletedCount_ == 0) return;
  RecordMemory kept;
  kept.reset(data_.size() - size_t(deletedCount_) * recordLength_);
  kept.shrink(0);
  uint32_t count = 0;
  std::vector<uint32_t> numbers(recordCount_, kGone);
  for (uint32_t r = 0; r < recordCount_; ++r) {
    if (isDeleted(r)) continue;
    kept.append(recordBytes(r));
    numbers[r] = count;
    ++count;
  }
  std::string header = header_;
  putDate(header, today);
  put32(header, dbf::kOffRecordCount, count);
  // The new file claims no index: record numbers change, and the index file is regenerated
  // after the rename (then the flags are set again).
  header[dbf::kOffMdxFlag] = 0;
  for (size_t i = 0; i < fields_.size(); ++i)
    header[dbf::kHeaderSize + dbf::kDescriptorSize * i + dbf::kOffFieldMdxFlag] = 0;

  std::filesystem::path temp = path_;
  temp += ".pack";
  // Readable by its owner alone until it has the table's rights: what the table keeps from
  // other users is never shown to them meanwhile, nor left behind by a kill.
  int fd = platform::durable::openFile(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, platform::kSecretFileMode);
  if (fd < 0) failSystem("Не удалось сжать таблицу", path_, errno);
  try {
    struct stat st {};
    if (::fstat(fd_, &st) == 0) (void)!::fchmod(fd, platform::keptMode(st.st_mode));
    // The new file is locked before it takes the table's name, so no other program can slip in.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) failSystem("Не удалось сжать таблицу", path_, errno);
    writeAllAt(fd, header, 0, path_);
    writeAllAt(fd, std::string_view(kept.data(), kept.size()), header.size(), path_);
    char eof = char(dbf::kEndOfFile);
    writeAllAt(fd, std::string_view(&eof, 1), header.size() + kept.size(), path_);
    if (platform::durable::fsync(fd) != 0) failSystem("Не удалось сжать таблицу", path_, errno);
    // The copy holds the records as we read them: the table must still be that one, every
    // record compared, then once more its size and header at the very moment of the rename.
    const std::optional<platform::FileStamp> seen = platform::stampOf(path_);
    const std::optional<OutsideChanges> meanwhile = changesInHeldFile();
    if (!meanwhile || meanwhile->wholesale || !meanwhile->changed.empty() || !meanwhile->appendedBytes.empty() || !seen || !ownStamp_ || seen->inode != ownStamp_->inode ||
        seen->device != ownStamp_->device)
      throw PackOvertaken("Таблицу " + fileLabel(path_) + " изменила другая программа, пока она сжималась.");
    const std::optional<platform::FileStamp> last = platform::stampOf(fd_);
    if (!last || last->size != seen->size || readAt(fd_, path_, 0, header_.size()) != header_)
      throw PackOvertaken("Таблицу " + fileLabel(path_) + " изменила другая программа, пока она сжималась.");
    if (platform::durable::rename(temp.c_str(), path_.c_str()) != 0) failSystem("Не удалось сжать таблицу", path_, errno);
  } catch (...) {
    platform::durable::close(fd);
    platform::durable::unlink(temp.c_str());
    throw;
  }
  syncDir(path_.parent_path());
  // A program that had the old file open may have written to it in the moment between the
  // last look and the rename: its records go into the new file too.
  try {
    if (std::optional<OutsideChanges> late = changesInHeldFile();
        late && !late->wholesale && (!late->changed.empty() || !late->appendedBytes.empty()))
      carryOver(fd, *late, numbers, count, header);
  } catch (const StoreError&) {
    // The old file cannot be read any more: nothing can be carried over from it.
  }
  if (newNumber) *newNumber = std::move(numbers);
  platform::durable::close(fd_);
  fd_ = fd;
  header_ = std::move(header);
  wantedFlags_.assign(1 + fields_.size(), '\0');
  flagSuspended_ = false;
  data_ = std::move(kept);
  recordCount_ = count;
  deletedCount_ = 0;
  unsynced_ = false;
  ownStamp_ = platform::stampOf(fd_);
  stampKnown_ = true;
  if (carried_) {
    // Those records are in the file, not in memory, nor in the indexes the caller renumbers:
    // the table is to be read afresh (release() will not keep these records).
    ownStamp_.reset();
    stampKnown_ = false;
    throw PackOvertaken("Таблицу " + fileLabel(path_) + " изменила другая программа, пока она сжималась.");
  }
}

void DbfFile::carryOver(int into, const OutsideChanges& late, const std::vector<uint32_t>& newNumber, uint32_t count,
                        std::string& header) {
  std::string appended;
  for (size_t i = 0; i < late.changed.size(); ++i) {
    const std::string_view bytes = std::string_view(late.changedBytes).substr(i * recordLength_, recordLength_);
    const uint32_t r = late.changed[i];
    if (newNumber[r] != kGone)
      writeAllAt(into, bytes, header.size() + uint64_t(newNumber[r]) * recordLength_, path_);
    else if (bytes[0] != dbf::kDeleted)
      appended.append(bytes);  // a record we removed as deleted, written anew meanwhile
  }
  appended += late.appendedBytes;
  const uint32_t more = uint32_t(appended.size() / recordLength_);
  appended.push_back(char(dbf::kEndOfFile));
  writeAllAt(into, appended, header.size() + uint64_t(count) * recordLength_, path_);
  put32(header, dbf::kOffRecordCount, count + more);
  writeAllAt(into, std::string_view(header).substr(0, dbf::kHeaderSize), 0, path_);
  if (platform::durable::fsync(into) != 0) failSystem("Не удалось сжать таблицу", path_, errno);
  // Memory keeps the records as packed, and the header that counts them.
  put32(header, dbf::kOffRecordCount, count);
  carried_ = true;
}

}  // namespace store
