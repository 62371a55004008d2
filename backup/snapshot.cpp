// Two passes over the shop's files that must agree, under the tables' shared lock.
#include "backup/snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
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

[[noreturn]] void cannotCopy(const fs::path& path, int err) {
  throw BackupError("Не удалось скопировать файл «" + path.string() + "» для резервной копии: " +
                    platform::systemErrorText(err));
}

// How the copy of one file went.
enum class Copied { Whole, Changed, Missing };

// Copies `file` to `to` (made afresh, never through a link), its stamp before and after the
// same as `expected`. In the kernel where it can: no byte of it passes through our memory.
Copied copyStamped(const ShopFile& file, const FileStamp& expected, const fs::path& to) {
  int in = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errno != ENOENT) cannotRead(file.path, errno);
    return Copied::Missing;
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closeIn{in};
  struct stat st {};
  if (::fstat(in, &st) != 0) cannotRead(file.path, errno);
  if (!(stampOf(st) == expected)) return Copied::Changed;
  ::unlink(to.c_str());
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, platform::kSecretFileMode);
  if (out < 0) cannotCopy(to, errno);
  Closer closeOut{out};
  off_t left = st.st_size;
  bool inKernel = true;
  std::vector<char> buffer;
  while (left > 0) {
    ssize_t n = -1;
    if (inKernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        inKernel = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(1 << 16);
      n = ::read(in, buffer.data(), std::min(buffer.size(), size_t(left)));
      for (ssize_t done = 0; n > 0 && done < n;) {
        ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) cannotCopy(to, errno);
        done += w;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) cannotRead(file.path, errno);
    if (n == 0) return Copied::Changed;  // shorter than it was: cut meanwhile
    left -= n;
  }
  if (::fstat(in, &st) != 0) cannotRead(file.path, errno);
  return stampOf(st) == expected ? Copied::Whole : Copied::Changed;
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

// The file times the system gives move in steps of a few milliseconds: a file changed less
// than this before our look might change again within the same step, unseen.
constexpr int64_t kTimeStepNs = 30'000'000;

int64_t nowNs() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool quietSince(const std::vector<FileStamp>& stamps, int64_t since) {
  for (const FileStamp& st : stamps)
    if (st.modified > since || st.changed > since) return false;
  return true;
}

// The folders of the archive names under the staging folder.
void makeStagingFolders(const fs::path& folder) {
  for (const char* sub : {kBaseFolder, kHiddenFolder}) {
    std::error_code ec;
    platform::createFolder(folder / fs::path(sub).parent_path(), ec);
    if (ec) cannotCopy(folder / sub, ec.value());
  }
}

}  // namespace

const SnapshotFile* Snapshot::find(std::string_view name) const {
  for (const SnapshotFile& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

StagedSnapshot stageSnapshot(const journal::Places& places, const fs::path& folder, const SnapshotOptions& options,
                             const Progress& progress) {
  makeStagingFolders(folder);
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
    const int64_t start = nowNs();
    const std::vector<FileStamp> before = stampsOf(files);
    if (!quietSince(before, start - kTimeStepNs)) {
      // Changed a moment ago: a later write within the same step of the file times would
      // not show. Once quiet for a step, it would.
      std::this_thread::sleep_for(std::chrono::nanoseconds(kTimeStepNs));
      continue;
    }
    StagedSnapshot snapshot;
    bool whole = true;
    for (size_t i = 0; i < files.size() && whole; ++i) {
      fs::path to = folder / files[i].name;
      whole = copyStamped(files[i], before[i], to) == Copied::Whole;
      snapshot.files.push_back({files[i].name, to, before[i].modified / 1000000000});
      if (progress) progress(int(i) + 1, int(files.size()));
    }
    if (!whole) continue;
    // Every file as it was before the first copy, and no file added or removed meanwhile
    // (the day's first save): the copies hold one moment of the shop.
    if (!(stampsOf(files) == before) || !(listShopFiles(places) == files)) continue;
    return snapshot;
  }
  if (!busy.empty())
    throw BackupError("Таблица «" + busy.string() +
                      "» всё это время была занята другой программой (сжатием таблиц при входе или "
                      "восстановлением); копия не снята. Повторите позже.");
  throw BackupError("Файлы магазина всё время менялись, пока с них снималась копия; копия не снята. "
                    "Повторите позже.");
}

Snapshot takeSnapshot(const journal::Places& places, const SnapshotOptions& options, const Progress& progress) {
  std::string pattern = (fs::temp_directory_path() / "videoprokat-snapshot-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) cannotCopy(pattern, errno);
  const fs::path folder = pattern;
  struct Remove {
    fs::path folder;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
  } remove{folder};
  StagedSnapshot staged = stageSnapshot(places, folder, options, progress);
  Snapshot snapshot;
  for (const StagedFile& f : staged.files) {
    std::optional<std::string> bytes = platform::readFile(f.path);
    if (!bytes) cannotRead(f.path, ENOENT);
    snapshot.files.push_back({f.name, std::move(*bytes), f.modified});
  }
  return snapshot;
}

}  // namespace backup
