// The restore: check, lock, keep, stage, rename.
#include "backup/restore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>

#include "backup/backup_error.h"
#include "backup/daily_backup.h"
#include "backup/restore_check.h"
#include "backup/shop_files.h"
#include "backup/zip_archive.h"
#include "journal/recount_date.h"
#include "platform/durable_io.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/system_error_text.h"
#include "store/shop_tables.h"
#include "store/values/text_fold.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

// The employee table and its index file hold the password hashes.
bool isEmployeeFile(const fs::path& file) {
  return store::equalsIgnoreCase(file.stem().string(), fs::path(store::employeeTableDef().fileName).stem().string());
}

std::string quoted(const fs::path& p) { return "«" + p.string() + "»"; }

std::string fileNameOf(const std::string& archiveName) { return archiveName.substr(archiveName.rfind('/') + 1); }

// A folder of our own under the system's temporary folder, removed with what is in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "videoprokat-restore-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw BackupError("Не удалось создать временную папку для проверки архива: " + platform::systemErrorText(errno));
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One entry of the archive unpacked into the scratch folder under its archive name.
class IntoFile : public EntrySink {
 public:
  explicit IntoFile(const fs::path& path) : path_(path) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, platform::kSecretFileMode);
    if (fd_ < 0) failed(errno);
  }
  ~IntoFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void take(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed(errno);
      bytes.remove_prefix(size_t(n));
    }
  }
  void finish() override {
    if (::close(fd_) != 0) {
      fd_ = -1;
      failed(errno);
    }
    fd_ = -1;
  }

 private:
  [[noreturn]] void failed(int err) {
    throw BackupError("Не удалось проверить архив: не удалось записать временный файл " + quoted(path_) + ": " +
                      platform::systemErrorText(err) + "; ничего не изменено.");
  }
  fs::path path_;
  int fd_ = -1;
};

// The shop's tables held exclusively: no program has them open, and none can open them
// until the restore is over.
class ExclusiveTables {
 public:
  explicit ExclusiveTables(const fs::path& baseDir) {
    for (const ShopFile& f : tableFiles(baseDir)) {
      if (tableOfArchiveName(f.name).empty()) continue;
      int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;  // nothing to hold: nobody can be using it either
      fds_.push_back(fd);
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw BackupError("Таблица " + quoted(f.path) +
                          " открыта программой магазина. Закройте программу на всех компьютерах и "
                          "повторите восстановление; ничего не изменено.");
    }
  }
  ~ExclusiveTables() {
    for (int fd : fds_) ::close(fd);
  }
  ExclusiveTables(const ExclusiveTables&) = delete;
  ExclusiveTables& operator=(const ExclusiveTables&) = delete;

 private:
  std::vector<int> fds_;
};

// The archive's files written beside their places and synced, none of them in place yet. The
// new tables are locked exclusively before they take their names, so that a program started
// meanwhile cannot open one table of the new state beside another of the old.
class Staging {
 public:
  ~Staging() {
    for (Staged& s : staged_) {
      if (s.fd >= 0) platform::durable::close(s.fd);
      if (!s.placed) platform::durable::unlink(s.temp);
    }
  }
  void stage(const fs::path& target, const fs::path& source, bool table, bool hidden) {
    fs::path temp = target.parent_path() / ("." + target.filename().string() + ".restore-" + std::to_string(::getpid()));
    // The file put back has the rights of the one it replaces, or those of a new shop file.
    struct stat old;
    bool hadOld = ::stat(target.c_str(), &old) == 0;
    // A leftover of a restore killed under our number goes first; a link there is never followed.
    platform::removeLeftover(temp, platform::LeftoverKind::File);
    int fd = platform::durable::openFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    isEmployeeFile(target) ? platform::kSecretFileMode : platform::kFileMode);
    if (fd < 0) fail(target, errno);
    staged_.push_back({temp, target, fd, false});
    if (hadOld && ::fchmod(fd, platform::keptMode(old.st_mode)) != 0) fail(target, errno);
    copyInto(fd, source, target);
    if (platform::durable::fsync(fd) != 0) fail(target, errno);
    if (table && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) fail(target, errno);
    if (hidden) {
      try {
        platform::setDosAttributes(temp, platform::kHidden | platform::kSystem | platform::kArchive);
      } catch (const platform::FileError& e) {
        throw BackupError(e.what());
      }
    }
    if (!table) {
      platform::durable::close(fd);
      staged_.back().fd = -1;
    }
  }
  // Renames every staged file into place. A failure here is past the point of no return.
  void place(const fs::path& keptArchive) {
    std::set<fs::path> folders;
    for (Staged& s : staged_) {
      if (platform::durable::rename(s.temp, s.target) != 0) {
        int err = errno;
        throw BackupError("Не удалось поставить на место файл " + quoted(s.target) + ": " +
                          platform::systemErrorText(err) + ". Магазин восстановлен не полностью: " +
                          (keptArchive.empty() ? std::string("повторите восстановление.")
                                               : "прежнее состояние сохранено в архиве " + quoted(keptArchive) + "."));
      }
      s.placed = true;
      folders.insert(s.target.parent_path());
    }
    for (const fs::path& dir : folders) (void)platform::durable::syncFolder(dir);
  }
  size_t count() const { return staged_.size(); }

 private:
  struct Staged {
    fs::path temp, target;
    int fd;
    bool placed;
  };
  void copyInto(int fd, const fs::path& source, const fs::path& target) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) fail(target, errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t n = ::read(in, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        ::close(in);
        fail(target, err);
      }
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = platform::durable::write(fd, buffer.data() + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          int err = errno;
          ::close(in);
          fail(target, err);
        }
        done += w;
      }
    }
    ::close(in);
  }
  [[noreturn]] void fail(const fs::path& target, int err) {
    throw BackupError("Не удалось записать файл " + quoted(target) + ": " + platform::systemErrorText(err) +
                      "; ничего не изменено.");
  }
  std::vector<Staged> staged_;
};

void makeFolders(const fs::path& dir) {
  std::error_code ec;
  platform::createFolders(dir, ec);
  if (ec) throw BackupError("Не удалось создать папку " + quoted(dir) + ": " + platform::systemErrorText(ec.value()));
}

}  // namespace

std::string keptArchiveName(const platform::DateTime& now) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "videoprokat-%04d-%02d-%02d-%02d%02d%02d-before-restore.zip", now.year, now.month,
                now.day, now.hour, now.minute, now.second);
  return buf;
}

RestoreResult restoreShop(const journal::Places& places, const fs::path& archive, const platform::Clock& clock) {
  const std::string label = archive.filename().string();
  std::error_code ec;
  if (!fs::is_regular_file(archive, ec)) throw BackupError("Нет файла архива " + quoted(archive) + ".");

  // Every entry unpacked, with the limits of a shop's files, into a folder of our own: only
  // the shop's own names, none twice in any case of its letters.
  ScratchFolder scratch;
  std::vector<std::string> names;
  readArchiveFile(
      archive, label,
      [&](const std::string& name, int64_t) -> std::unique_ptr<EntrySink> {
        if (!placeOfArchiveName(name, places))
          throw BackupError("В архиве «" + label + "» есть файл «" + name +
                            "», которого не бывает в магазине: это не копия магазина; ничего не изменено.");
        names.push_back(name);
        return std::make_unique<IntoFile>(scratch.path() / name);
      },
      shopEntryLimit, kMaxRestoredBytes);

  // All that makes a shop, each file as the program will read it.
  std::set<std::string> tables;
  bool recountDate = false;
  for (const std::string& name : names) {
    if (std::string t = tableOfArchiveName(name); !t.empty()) tables.insert(t);
    recountDate = recountDate || sameNameNoCase(fileNameOf(name), journal::kRecountDateFile);
  }
  for (const std::string& t : tableFileNames())
    if (!tables.count(t))
      throw BackupError("В архиве «" + label + "» нет таблицы «" + t + "»; ничего не изменено.");
  if (!recountDate)
    throw BackupError("В архиве «" + label + "» нет файла " + journal::kRecountDateFile + "; ничего не изменено.");
  checkUnpackedShop(scratch.path(), names, label, clock);

  fs::path baseDir = platform::findNoCase(places.programDir, "Base");
  makeFolders(baseDir);
  makeFolders(places.hiddenDir);
  ExclusiveTables held(baseDir);

  RestoreResult result;
  if (!listShopFiles(places).empty()) {
    Snapshot current = takeSnapshot(places, {.locks = TableLocks::AlreadyHeld, .requireTables = false});
    fs::path folder = backupFolderOf(places.programDir);
    result.keptArchive = writeArchiveFile(folder, keptArchiveName(clock.now()), current);
  }

  Staging staging;
  for (const std::string& name : names) {
    fs::path target = *placeOfArchiveName(name, places);
    bool table = !tableOfArchiveName(name).empty();
    bool text = name.rfind(kBaseFolder, 0) != 0;  // day files and posldate.vip are hidden files
    staging.stage(target, scratch.path() / name, table, text);
  }
  staging.place(result.keptArchive);
  result.files = staging.count();
  return result;
}

}  // namespace backup
