// The production index beside a table. Opening takes the file only when the checker finds it
// exactly right for the data (so a file of another program, a damaged one, or one older than
// the table is rebuilt without a question); a post writes only the blocks its keys touched.
// The order of writes keeps byte 28 honest: the flag is set only after the index file is
// complete on the disk, and the pack's new table starts without it.
#include "store/production_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/system_error_text.h"
#include "store/mdx_check.h"
#include "store/mdx_format.h"
#include "store/store_error.h"

namespace store {
namespace {

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string tableName(const std::filesystem::path& table) { return upperAscii(table.stem().string()); }

[[noreturn]] void failSystem(const std::string& action, const std::filesystem::path& path, int err) {
  throw StoreError("Не удалось " + action + " «" + path.string() + "»: " + platform::systemErrorText(err) + ".");
}

// The whole file in one read (an index at shop scale is tens of megabytes); nullopt when
// there is none.
std::optional<std::string> readWhole(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    failSystem("прочитать файл", path, errno);
  }
  struct stat st {};
  std::string bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) bytes.resize(size_t(st.st_size));
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      ::close(fd);
      failSystem("прочитать файл", path, err);
    }
    got += size_t(n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

namespace {

// A quick digest of the records: eight bytes at a time, multiplied and folded.
uint64_t recordsDigest(const DbfFile& table) {
  const size_t size = size_t(table.recordCount()) * table.recordLength();
  const char* p = size ? table.recordBytes(0).data() : nullptr;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  for (; i < size; ++i) h = (h ^ uint8_t(p[i])) * 0x100000001B3ull;
  return h ^ table.recordLength();
}

}  // namespace

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

std::filesystem::path ProductionIndex::pathFor(const std::filesystem::path& table) {
  return platform::findNoCase(table.parent_path(), tableName(table) + ".MDX");
}

ProductionIndex::ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, const Date& today,
                                 std::unique_ptr<KeptIndex> kept)
    : table_(table), tags_(std::move(tags)), path_(pathFor(table.path())) {
  // A table we may not write keeps whatever index file it has: nothing here may change.
  if (!table_.writable() || tags_.empty()) return;
  attach(today, std::move(kept));
}

ProductionIndex::~ProductionIndex() {
  if (fd_ >= 0) ::close(fd_);
}

void ProductionIndex::attach(const Date& today, std::unique_ptr<KeptIndex> kept) {
  try {
    const bool unchanged = kept && kept->image && kept->path == path_ && kept->table &&
                           kept->table == stampOf(table_.path()) && kept->index && kept->index == stampOf(path_) &&
                           kept->records == recordsDigest(table_) &&
                           std::equal(kept->tags.begin(), kept->tags.end(), tags_.begin(), tags_.end(),
                                      [](const mdx::TagSpec& a, const mdx::TagSpec& b) {
                                        return a.name == b.name && a.field == b.field;
                                      });
    if (unchanged) image_ = std::move(kept->image);
    try {
      if (image_) {
        // Taken as the last opening left it.
      } else if (auto bytes = readWhole(path_)) {
        auto found = mdx::MdxFile::parse(std::move(*bytes));
        mdx::CheckRules rules{tags_, tableName(table_.path()), true};
        if (mdx::checkIndex(*found, table_, rules).empty()) image_ = std::move(found);
      }
    } catch (const mdx::MdxError&) {
      // Not an index file we can use: it is rebuilt below.
    } catch (const StoreError&) {
      // Unreadable (or a folder of that name): replaced below like a damaged one.
    }
    reused_ = image_ != nullptr;
    if (!image_) {
      auto built = mdx::MdxFile::build(table_, tags_, tableName(table_.path()), today);
      writeWhole(*built);
      image_ = std::move(built);
    }
    openForUpdates();
    std::vector<bool> tagged(table_.fields().size(), false);
    for (const mdx::TagSpec& tag : tags_) tagged[size_t(tag.field)] = true;
    table_.setIndexFlags(true, tagged);
    table_.sync();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::writeWhole(const mdx::MdxFile& index) {
  try {
    // A new index file is read by whom the table is read (the employees' names are no one
    // else's business either).
    platform::writeFileAtomically(path_, index.bytes(), platform::companionMode(table_.path()));
  } catch (const platform::FileError& e) {
    throw StoreError(e.what());
  }
}

void ProductionIndex::openForUpdates() {
  int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) failSystem("открыть для записи файл", path_, errno);
  fd_ = fd;
  unsynced_ = false;
}

void ProductionIndex::recordWritten(uint32_t record, std::string_view oldBytes, const Date& today) {
  if (!active()) return;
  try {
    std::string before, after;
    for (size_t t = 0; t < tags_.size(); ++t) {
      const FieldInfo& field = table_.fields()[size_t(tags_[t].field)];
      std::string_view now = table_.fieldBytes(record, tags_[t].field);
      std::string_view was = oldBytes.substr(1 + field.offset, size_t(field.width));
      if (now == was) continue;
      const mdx::Tag& tag = image_->tags()[t];
      before.assign(tag.keyLength(), '\0');
      after.assign(tag.keyLength(), '\0');
      mdx::makeKey(tag.order.type(), was, before.data());
      mdx::makeKey(tag.order.type(), now, after.data());
      if (before == after) continue;
      image_->remove(t, before.data(), record + 1);
      image_->insert(t, after.data(), record + 1);
    }
    writeChanged(today);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::recordAppended(uint32_t record, const Date& today) {
  if (!active()) return;
  try {
    std::string key;
    for (size_t t = 0; t < tags_.size(); ++t) {
      const mdx::Tag& tag = image_->tags()[t];
      key.assign(tag.keyLength(), '\0');
      mdx::makeKey(tag.order.type(), table_.fieldBytes(record, tags_[t].field), key.data());
      image_->insert(t, key.data(), record + 1);
    }
    writeChanged(today);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::writeChanged(const Date& today) {
  const size_t size = image_->blockSize();
  for (uint32_t page : image_->takeChangedBlocks(today)) {
    const char* bytes = image_->block(page);
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, bytes + done, size - done, off_t(size_t(page) * mdx::kPageSize + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        failSystem("записать файл", path_, errno);
      }
      done += size_t(n);
    }
    unsynced_ = true;
  }
}

void ProductionIndex::sync() {
  if (!active() || !unsynced_) return;
  if (::fdatasync(fd_) != 0) {
    int err = errno;
    fail("Не удалось сохранить на диск «" + path_.string() + "»: " + platform::systemErrorText(err) + ".");
    return;
  }
  unsynced_ = false;
}

void ProductionIndex::rebuild(const Date& today) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  image_.reset();
  if (!table_.writable() || tags_.empty()) return;
  try {
    auto built = mdx::MdxFile::build(table_, tags_, tableName(table_.path()), today);
    writeWhole(*built);
    image_ = std::move(built);
    openForUpdates();
    std::vector<bool> tagged(table_.fields().size(), false);
    for (const mdx::TagSpec& tag : tags_) tagged[size_t(tag.field)] = true;
    table_.setIndexFlags(true, tagged);
    table_.sync();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

// The index is given up for this opening: no other program may trust it, so byte 28 goes.
void ProductionIndex::fail(const std::string& reason) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  image_.reset();
  try {
    table_.setIndexFlags(false, {});
    table_.sync();
  } catch (const std::exception&) {
    // The table itself cannot be written then; its own writes will say so.
  }
  std::string why = reason;
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  notice_ = "Индексный файл «" + path_.filename().string() + "» не удалось записать (" + why +
            "). Таблица работает без него; индекс будет построен заново при следующем открытии таблицы.";
}

std::unique_ptr<KeptIndex> ProductionIndex::keep() {
  if (!active()) return nullptr;
  sync();
  if (!active()) return nullptr;
  auto kept = std::make_unique<KeptIndex>();
  kept->table = stampOf(table_.path());
  kept->index = stampOf(path_);
  kept->records = recordsDigest(table_);
  kept->image = std::move(image_);
  kept->tags = tags_;
  kept->path = path_;
  ::close(fd_);
  fd_ = -1;
  return kept;
}

std::optional<std::string> ProductionIndex::takeNotice() {
  std::optional<std::string> n = std::move(notice_);
  notice_.reset();
  return n;
}

}  // namespace store
