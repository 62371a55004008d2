// The production index beside a table. Opening takes the file only when the checker finds it
// exactly right for the data (so a file of another program, a damaged one, or one older than
// the table is rebuilt without a question); a post writes only the blocks its keys touched.
// The order of writes keeps byte 28 honest: the flag is set only after the index file is
// complete on the disk, and the pack's new table starts without it.
#include "store/production_index.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

std::filesystem::path ProductionIndex::pathFor(const std::filesystem::path& table) {
  return platform::findNoCase(table.parent_path(), tableName(table) + ".MDX");
}

ProductionIndex::ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, const Date& today)
    : table_(table), tags_(std::move(tags)), path_(pathFor(table.path())) {
  // A table we may not write keeps whatever index file it has: nothing here may change.
  if (!table_.writable() || tags_.empty()) return;
  attach(today);
}

ProductionIndex::~ProductionIndex() {
  if (fd_ >= 0) ::close(fd_);
}

void ProductionIndex::attach(const Date& today) {
  try {
    try {
      if (auto bytes = platform::readFile(path_)) {
        auto found = mdx::MdxFile::parse(std::move(*bytes));
        mdx::CheckRules rules{tags_, tableName(table_.path()), true};
        if (mdx::checkIndex(*found, table_, rules).empty()) image_ = std::move(found);
      }
    } catch (const mdx::MdxError&) {
      // Not an index file we can use: it is rebuilt below.
    } catch (const platform::FileError&) {
      // Unreadable: replaced below like a damaged one.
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
    platform::writeFileAtomically(path_, index.bytes());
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

std::optional<std::string> ProductionIndex::takeNotice() {
  std::optional<std::string> n = std::move(notice_);
  notice_.reset();
  return n;
}

}  // namespace store
