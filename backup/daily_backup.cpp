// The archive file in its folder, one writer at a time.
#include "backup/daily_backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <chrono>
#include <system_error>
#include <thread>

#include "backup/backup_error.h"
#include "backup/rotation.h"
#include "backup/zip_archive.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/system_error_text.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& p) { return "«" + p.string() + "»"; }

// The folder itself locked against another backup writing into it (the program's and the
// setup tool's at once). Where the file system has no locks it is simply not held, and then
// the leftovers of a crash are left alone: they could be another writer's file.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw BackupError("Не удалось открыть папку " + quoted(folder) + ": " + platform::systemErrorText(errno));
    for (int waited = 0;; waited += 50) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      if (errno != EWOULDBLOCK) return;
      if (waited >= 30000)
        throw BackupError("В папку " + quoted(folder) + " уже пишет другая копия магазина; повторите позже.");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// The temporary files writeFileAtomically leaves when a backup is killed midway.
bool isLeftover(const std::string& name) {
  return name.rfind(".videoprokat-", 0) == 0 && name.find(".zip.tmp-") != std::string::npos;
}

constexpr const char* kStagingPrefix = ".videoprokat-staging-";

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

void makeFolder(const fs::path& folder) {
  std::error_code ec;
  platform::createFolder(folder, ec);
  if (ec) throw BackupError("Не удалось создать папку " + quoted(folder) + ": " + platform::systemErrorText(ec.value()));
}

// The archive `name` in `folder` from what `produce` writes, under a temporary name until whole.
fs::path writeLocked(const fs::path& folder, const std::string& name,
                     const std::function<void(const std::function<void(std::string_view)>&)>& produce,
                     const FolderLock& lock) {
  if (lock.held()) {
    for (const std::string& n : namesIn(folder)) {
      std::error_code ec;
      if (isLeftover(n)) fs::remove(folder / n, ec);
      // A staging folder whose in-use lock nobody holds: its backup was killed.
      if (n.rfind(kStagingPrefix, 0) == 0) platform::removeLeftover(folder / n, platform::LeftoverKind::Folder);
    }
  }
  fs::path target = folder / name;
  try {
    // An archive holds the employees' password hashes: its owner alone reads it.
    platform::writeFileAtomically(target, produce, platform::kSecretFileMode);
  } catch (const platform::FileError& e) {
    throw BackupError(e.what());
  }
  return target;
}

fs::path writeLocked(const fs::path& folder, const std::string& name, const std::string& bytes, const FolderLock& lock) {
  return writeLocked(folder, name, [&](const std::function<void(std::string_view)>& write) { write(bytes); }, lock);
}

}  // namespace

fs::path backupFolderOf(const fs::path& programDir) { return platform::findNoCase(programDir, kBackupFolderName); }

bool hasDailyArchive(const fs::path& folder, const store::Date& day) {
  std::error_code ec;
  return fs::is_regular_file(folder / dailyArchiveName(day), ec);
}

fs::path writeArchiveFile(const fs::path& folder, const std::string& name, const Snapshot& snapshot) {
  makeFolder(folder);
  std::string bytes = writeArchive(snapshot);
  FolderLock lock(folder);
  return writeLocked(folder, name, bytes, lock);
}

// A folder of our own beside the archives, marked in use while it exists.
class DailyArchiveJob::Staging {
 public:
  explicit Staging(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0;; ++attempt) {
      path_ = folder / (kStagingPrefix + std::to_string(::getpid()) + "-" + std::to_string(counter++));
      std::error_code ec;
      if (platform::createFolder(path_, ec)) {
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ >= 0 && platform::markInUse(fd_, path_)) return;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
      } else if (ec && (ec != std::errc::file_exists || attempt > 100)) {
        throw BackupError("Не удалось создать папку " + quoted(path_) + ": " + platform::systemErrorText(ec.value()));
      }
    }
  }
  ~Staging() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (fd_ >= 0) ::close(fd_);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

DailyArchiveJob::DailyArchiveJob(const journal::Places& places, const fs::path& folder, const store::Date& day,
                                 const Progress& progress)
    : folder_(folder), day_(day) {
  makeFolder(folder);
  staging_ = std::make_unique<Staging>(folder);
  snapshot_ = stageSnapshot(places, staging_->path(), {}, progress);
}

DailyArchiveJob::~DailyArchiveJob() = default;

WrittenArchive DailyArchiveJob::finish() {
  WrittenArchive out;
  const std::string name = dailyArchiveName(day_);
  FolderLock lock(folder_);
  out.path = writeLocked(
      folder_, name, [&](const std::function<void(std::string_view)>& write) { writeArchive(snapshot_, write); }, lock);
  staging_.reset();
  for (const std::string& old : archivesToRemove(namesIn(folder_), kKeptArchives, name)) {
    std::error_code ec;
    if (fs::remove(folder_ / old, ec)) out.removed.push_back(folder_ / old);
  }
  return out;
}

WrittenArchive writeDailyArchive(const journal::Places& places, const fs::path& folder, const store::Date& day,
                                 const Progress& progress) {
  int steps = 0;
  DailyArchiveJob job(places, folder, day, [&](int done, int total) {
    steps = total + 1;  // then packing and writing
    if (progress) progress(done, steps);
  });
  WrittenArchive out = job.finish();
  if (progress) progress(steps, steps);
  return out;
}

fs::path writeShopArchive(const journal::Places& places, const fs::path& folder, const std::string& name,
                          const SnapshotOptions& options) {
  makeFolder(folder);
  DailyArchiveJob::Staging staging(folder);
  StagedSnapshot snapshot = stageSnapshot(places, staging.path(), options);
  FolderLock lock(folder);
  return writeLocked(
      folder, name, [&](const std::function<void(std::string_view)>& write) { writeArchive(snapshot, write); }, lock);
}

}  // namespace backup
