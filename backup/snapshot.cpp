// Two passes over the shop's files that must agree, under the tables' shared lock.
#include "backup/snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "backup/backup_error.h"
#include "backup/shop_files.h"
#include "platform/file_stamp.h"
#include "platform/files.h"
#include "platform/system_error_text.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

using platform::FileStamp;
using platform::stampOf;

[[noreturn]] void cannotRead(const fs::path& path, int err) {
  throw BackupError("Не удалось прочитать файл «" + path.string() + "»: " + platform::systemErrorText(err));
}

struct FileRead {
  ShopFile file;
  FileStamp before, after;
  std::string bytes;
  bool missing = false;  // gone between listing and reading (a day file being replaced)
  bool operator==(const FileRead& o) const {
    return file == o.file && before == o.before && after == o.after && missing == o.missing && bytes == o.bytes;
  }
};

FileRead readStamped(const ShopFile& file) {
  FileRead r{file, {}, {}, {}, false};
  int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) cannotRead(file.path, errno);
    r.missing = true;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    cannotRead(file.path, err);
  }
  r.before = stampOf(st);
  r.bytes.reserve(size_t(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      cannotRead(file.path, err);
    }
    if (n == 0) break;
    r.bytes.append(buffer, size_t(n));
  }
  int statRc = ::fstat(fd, &st);
  ::close(fd);
  if (statRc != 0) cannotRead(file.path, errno);
  r.after = stampOf(st);
  return r;
}

// The three tables in shared use for the length of one attempt. Busy when an exclusive user
// (a pack, a restore) has one of them; the attempt then waits and tries again.
class SharedTableLocks {
 public:
  ~SharedTableLocks() {
    for (int fd : fds_) ::close(fd);
  }
  // False when a table is held exclusively right now (`busy` names it).
  bool take(const std::vector<ShopFile>& tables, fs::path& busy) {
    for (const ShopFile& t : tables) {
      if (tableOfArchiveName(t.name).empty()) continue;  // an index file: its table's lock covers it
      int fd = ::open(t.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) cannotRead(t.path, errno);
      fds_.push_back(fd);
      if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
          busy = t.path;
          return false;
        }
        // A file system without locks (some network shares): the two passes still guard.
        if (errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) cannotRead(t.path, errno);
      }
      // A pack may have put a new file in its place between our open and our lock.
      struct stat held {}, now {};
      if (::fstat(fd, &held) != 0 || ::stat(t.path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
          held.st_dev != now.st_dev)
        return false;
    }
    return true;
  }

 private:
  std::vector<int> fds_;
};

std::vector<FileRead> readPass(const std::vector<ShopFile>& files, int& done, int total, const Progress& progress) {
  std::vector<FileRead> out;
  out.reserve(files.size());
  for (const ShopFile& f : files) {
    out.push_back(readStamped(f));
    if (progress) progress(++done, total);
  }
  return out;
}

std::vector<FileStamp> stampsOf(const std::vector<ShopFile>& files) {
  std::vector<FileStamp> out;
  for (const ShopFile& f : files) {
    struct stat st {};
    out.push_back(::stat(f.path.c_str(), &st) == 0 ? stampOf(st) : FileStamp{});
  }
  return out;
}

// Waits, a little at most, for a moment when no file has changed for a few milliseconds: the
// passes then start at the beginning of a pause between posts rather than in the middle of one.
void waitForQuiet(const std::vector<ShopFile>& files) {
  std::vector<FileStamp> last = stampsOf(files);
  for (int waited = 0; waited < 300; waited += 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    std::vector<FileStamp> now = stampsOf(files);
    if (now == last) return;
    last = std::move(now);
  }
}

bool settled(const std::vector<FileRead>& pass) {
  for (const FileRead& r : pass)
    if (r.missing || !(r.before == r.after) || r.bytes.size() != size_t(r.before.size)) return false;
  return true;
}

}  // namespace

const SnapshotFile* Snapshot::find(std::string_view name) const {
  for (const SnapshotFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

Snapshot takeSnapshot(const journal::Places& places, const SnapshotOptions& options, const Progress& progress) {
  fs::path busy;  // the table an exclusive user held at the last attempt
  for (int attempt = 0; attempt < options.attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10 * attempt, 100)));
    std::vector<ShopFile> files = listShopFiles(places);
    size_t tables = 0;
    for (const ShopFile& f : files)
      if (!tableOfArchiveName(f.name).empty()) ++tables;
    if (options.requireTables && tables < tableFileNames().size()) {
      for (const std::string& t : tableFileNames()) {
        bool found = false;
        for (const ShopFile& f : files) found = found || tableOfArchiveName(f.name) == t;
        if (!found)
          throw BackupError("Не найдена таблица «" + t + "» в папке «" +
                            platform::findNoCase(places.programDir, "Base").string() + "».");
      }
    }
    SharedTableLocks locks;
    busy.clear();
    if (options.locks == TableLocks::Take && !locks.take(files, busy)) continue;
    waitForQuiet(files);
    int done = 0, total = int(files.size()) * 2;
    std::vector<FileRead> first = readPass(files, done, total, progress);
    if (!settled(first)) continue;
    // A file added or removed meanwhile (the day's first save) shows in a new listing.
    if (!(listShopFiles(places) == files)) continue;
    std::vector<FileRead> second = readPass(files, done, total, progress);
    if (!(first == second)) continue;
    Snapshot snapshot;
    for (FileRead& r : first)
      snapshot.files.push_back({r.file.name, std::move(r.bytes), r.before.modified / 1000000000});
    return snapshot;
  }
  if (!busy.empty())
    throw BackupError("Таблица «" + busy.string() +
                      "» всё это время была занята другой программой (сжатием таблиц при входе или "
                      "восстановлением); копия не снята. Повторите позже.");
  throw BackupError("Файлы магазина всё время менялись, пока с них снималась копия; копия не снята. "
                    "Повторите позже.");
}

}  // namespace backup
