// The production index beside a table. Opening takes the file only when the checker finds it
// exactly right for the data (so a file of another program, a damaged one, or one older than
// the table is rebuilt without a question); a post writes only the blocks its keys touched.
// The order of writes keeps byte 28 honest: the flag is set only after the index file is
// complete on the disk, and the pack's new table starts without it.
#include "store/mdx/production_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/durable_io.h"
#include "platform/files.h"
#include "platform/system_error_text.h"
#include "store/mdx/mdx_check.h"
#include "store/mdx/mdx_format.h"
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

ProductionIndex::ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, const Date& today,
                                 std::unique_ptr<KeptIndex> kept, std::function<void(double)> progress)
    : table_(table), tags_(std::move(tags)), path_(pathFor(table.path())), progress_(std::move(progress)) {
  // A table we may not write keeps whatever index file it has: nothing here may change.
  if (!table_.writable() || tags_.empty()) return;
  const bool unchanged = kept && kept->image && kept->path == path_ && platform::stampOf(path_) == kept->index &&
                         std::equal(kept->tags.begin(), kept->tags.end(), tags_.begin(), tags_.end(),
                                    [](const mdx::TagSpec& a, const mdx::TagSpec& b) {
                                      return a.name == b.name && a.field == b.field;
                                    });
  if (unchanged) {
    // Taken as the last opening left it.
    PreparedIndex same;
    same.image = std::move(kept->image);
    same.reused = true;
    attach(std::move(same));
  } else {
    attach(prepare(table_, tags_, today, nullptr, progress_));
  }
}

ProductionIndex::ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, PreparedIndex prepared)
    : table_(table), tags_(std::move(tags)), path_(pathFor(table.path())) {
  if (!table_.writable() || tags_.empty()) return;
  attach(std::move(prepared));
}

ProductionIndex::~ProductionIndex() {
  if (fd_ >= 0) platform::durable::close(fd_);
}

PreparedIndex ProductionIndex::prepare(const DbfFile& table, const std::vector<mdx::TagSpec>& tags,
                                       const Date& today, IndexBeforePack* packed,
                                       const std::function<void(double)>& progress) {
  PreparedIndex out;
  const std::filesystem::path path = pathFor(table.path());
  try {
    mdx::MdxFile::OrderOf orderOf;
    if (packed && packed->image) {
      // Each tag's order read off its leaves, renumbered: the pack keeps the live records in
      // their order, so no key need be compared again.
      orderOf = [&](size_t t) {
        std::vector<uint32_t> order;
        order.reserve(table.recordCount());
        mdx::PageReturner returner(*packed->image);
        packed->image->forEachEntry(t, [&](uint32_t record, const char*) {
          if (record >= 1 && record <= packed->newNumber.size() && packed->newNumber[record - 1] != DbfFile::kGone)
            order.push_back(packed->newNumber[record - 1]);
        });
        return order;
      };
    }
    if (!packed) {
      try {
        if (auto found = mdx::MdxFile::map(path)) {
          mdx::CheckRules rules{tags, tableName(table.path()), true};
          bool fits;
          {
            mdx::PageReturner returner(*found);
            fits = mdx::checkIndex(*found, table, rules).empty();
          }
          if (fits) {
            out.image = std::move(found);
            out.reused = true;
            return out;
          }
        }
      } catch (const mdx::MdxError&) {
        // Not an index file we can use: it is rebuilt below.
      } catch (const StoreError&) {
        // Unreadable (or a folder of that name): replaced below like a damaged one.
      }
    }
    if (progress) progress(0.3);
    out.image = writeWhole(table, tags, path, today, orderOf, progress);
  } catch (const std::exception& e) {
    out.failure = e.what();
  }
  return out;
}

void ProductionIndex::attach(PreparedIndex prepared) {
  if (!prepared.image) {
    fail(prepared.failure);
    return;
  }
  image_ = std::move(prepared.image);
  reused_ = prepared.reused;
  try {
    openForUpdates();
    claimInTable();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

// Written under a temporary name as it is made, flushed and renamed into place, then mapped.
std::unique_ptr<mdx::MdxFile> ProductionIndex::writeWhole(const DbfFile& table, const std::vector<mdx::TagSpec>& tags,
                                                          const std::filesystem::path& path, const Date& today,
                                                          const mdx::MdxFile::OrderOf& orderOf,
                                                          const std::function<void(double)>& progress) {
  std::unique_ptr<mdx::MdxFile> built;
  try {
    // A new index file is read by whom the table is read (the employees' names are no one
    // else's business either).
    platform::writeFileAtomically(path, [&](const std::function<void(std::string_view)>& write) {
      built = mdx::MdxFile::write(table, tags, tableName(table.path()), today, write, orderOf,
                                  [&](double done) { if (progress) progress(0.3 + 0.7 * done); });
    }, platform::companionMode(table.path()));
  } catch (const platform::FileError& e) {
    throw StoreError(e.what());
  }
  built->attach(path);
  return built;
}

// Byte 28 and the fields' flags claim the file, once it is complete on the disk.
void ProductionIndex::claimInTable() {
  std::vector<bool> tagged(table_.fields().size(), false);
  for (const mdx::TagSpec& tag : tags_) tagged[size_t(tag.field)] = true;
  table_.resumeIndexFlag();
  table_.setIndexFlags(true, tagged);
  table_.sync();
}

void ProductionIndex::openForUpdates() {
  int fd = platform::durable::openFile(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) failSystem("открыть для записи файл", path_, errno);
  fd_ = fd;
  unsynced_ = false;
  ownStamp_ = platform::stampOf(fd_);
}

bool ProductionIndex::changedOutside() const { return active() && platform::stampOf(path_) != ownStamp_; }

void ProductionIndex::beforeChange(const std::string_view* oldBytes, std::string_view newBytes) {
  if (!active()) return;
  if (oldBytes) {
    const bool keyMoves = std::any_of(tags_.begin(), tags_.end(), [&](const mdx::TagSpec& tag) {
      const FieldInfo& f = table_.fields()[size_t(tag.field)];
      return oldBytes->substr(1 + f.offset, size_t(f.width)) != newBytes.substr(1 + f.offset, size_t(f.width));
    });
    if (!keyMoves) return;
  }
  table_.suspendIndexFlag();
}

void ProductionIndex::recordWritten(uint32_t record, std::string_view oldBytes, const Date& today, bool write) {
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
    pendingDay_ = today;
    if (write) writeChanged(today);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::recordAppended(uint32_t record, const Date& today, bool write) {
  if (!active()) return;
  try {
    std::string key;
    for (size_t t = 0; t < tags_.size(); ++t) {
      const mdx::Tag& tag = image_->tags()[t];
      key.assign(tag.keyLength(), '\0');
      mdx::makeKey(tag.order.type(), table_.fieldBytes(record, tags_[t].field), key.data());
      image_->insert(t, key.data(), record + 1);
    }
    pendingDay_ = today;
    if (write) writeChanged(today);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::writePending(const Date& today) {
  if (!active() || !pendingDay_) return;
  try {
    writeChanged(today);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void ProductionIndex::writeChanged(const Date& today) {
  const size_t size = image_->blockSize();
  std::vector<uint32_t> pages = image_->takeChangedBlocks(today);
  pendingDay_.reset();
  // No other program may trust the index while its blocks are on their way: byte 28 is off
  // before the first of them is written, until sync() has them all on the disk.
  if (!pages.empty()) table_.suspendIndexFlag();
  for (uint32_t page : pages) {
    const char* bytes = image_->block(page);
    size_t done = 0;
    while (done < size) {
      ssize_t n = platform::durable::writeAt(fd_, bytes + done, size - done, off_t(size_t(page) * mdx::kPageSize + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        failSystem("записать файл", path_, errno);
      }
      done += size_t(n);
    }
    unsynced_ = true;
  }
  image_->blocksWritten(pages);
  if (!pages.empty()) ownStamp_ = platform::stampOf(fd_);
}

void ProductionIndex::sync() {
  if (!active()) return;
  if (pendingDay_) writePending(*pendingDay_);
  if (!active()) return;
  if (unsynced_ && platform::durable::fdatasync(fd_) != 0) {
    int err = errno;
    fail("Не удалось сохранить на диск «" + path_.string() + "»: " + platform::systemErrorText(err) + ".");
    return;
  }
  unsynced_ = false;
  try {
    // The flag says the index fits the records: the records it indexes go to the disk first,
    // or a power cut may keep the flag and lose them.
    table_.sync();
    table_.resumeIndexFlag();
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

std::unique_ptr<mdx::MdxFile> ProductionIndex::giveUp() {
  if (fd_ >= 0) platform::durable::close(fd_);
  fd_ = -1;
  pendingDay_.reset();
  return std::move(image_);
}

// The index is given up for this opening: no other program may trust it, so byte 28 goes.
void ProductionIndex::fail(const std::string& reason) {
  if (fd_ >= 0) platform::durable::close(fd_);
  fd_ = -1;
  image_.reset();
  try {
    table_.setIndexFlags(false, {});
    table_.resumeIndexFlag();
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
  std::optional<platform::FileStamp> stamp = platform::stampOf(fd_);
  platform::durable::close(fd_);
  fd_ = -1;
  if (!stamp || !platform::settle(*stamp)) return nullptr;
  auto kept = std::make_unique<KeptIndex>();
  kept->index = *stamp;
  kept->image = std::move(image_);
  kept->tags = tags_;
  kept->path = path_;
  return kept;
}

std::optional<std::string> ProductionIndex::takeNotice() {
  std::optional<std::string> n = std::move(notice_);
  notice_.reset();
  return n;
}

}  // namespace store
