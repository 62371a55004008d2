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
#include "backup/shop_files.h"
#include "backup/zip_archive.h"
#include "journal/recount_date.h"
#include "platform/files.h"
#include "platform/system_error_text.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "store/values/text_fold.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

// The employee table and its index file hold the password hashes.
bool isEmployeeFile(const fs::path& file) {
  return store::equalsIgnoreCase(file.stem().string(), fs::path(store::employeeTableDef().fileName).stem().string());
}

std::string quoted(const fs::path& p) { return "«" + p.string() + "»"; }

const store::TableDef& definitionOf(const std::string& table) {
  if (table == "cass.DBF") return store::cassetteTableDef();
  if (table == "client.DBF") return store::clientTableDef();
  return store::employeeTableDef();
}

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

// Every table of the archive opened as the shop opens it, with all the fields the shop reads.
void checkTables(const Snapshot& snapshot, const std::string& label, const platform::Clock& clock) {
  ScratchFolder scratch;
  for (const SnapshotFile& f : snapshot.files) {
    if (f.name.rfind(kBaseFolder, 0) != 0) continue;
    try {
      platform::writeFileAtomically(scratch.path() / fileNameOf(f.name), f.bytes);
    } catch (const platform::FileError& e) {
      throw BackupError(std::string("Не удалось проверить архив: ") + e.what());
    }
  }
  for (const std::string& table : tableFileNames()) {
    const store::TableDef& def = definitionOf(table);
    try {
      store::Table t(def, scratch.path(), clock);
      t.open();
      std::set<std::string> have;
      for (const store::FieldInfo& field : t.fields()) have.insert(field.name);
      for (const store::FieldDef& field : def.fields) {
        bool found = false;
        for (const std::string& h : have) found = found || sameNameNoCase(h, field.name);
        if (!found) throw store::StoreError("нет поля " + field.name);
      }
      t.close();
    } catch (const std::exception& e) {
      throw BackupError("Таблица «" + table + "» в архиве «" + label + "» не годится: " + e.what() +
                        "; из архива ничего не восстановлено.");
    }
  }
}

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
      if (s.fd >= 0) ::close(s.fd);
      if (!s.placed) ::unlink(s.temp.c_str());
    }
  }
  void stage(const fs::path& target, std::string_view bytes, bool table, bool hidden) {
    fs::path temp = target.parent_path() / ("." + target.filename().string() + ".restore-" + std::to_string(::getpid()));
    // The file put back has the rights of the one it replaces, or those of a new shop file.
    struct stat old;
    bool hadOld = ::stat(target.c_str(), &old) == 0;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                    isEmployeeFile(target) ? platform::kSecretFileMode : platform::kFileMode);
    if (fd < 0) fail(target, errno);
    if (hadOld && ::fchmod(fd, platform::keptMode(old.st_mode)) != 0) fail(target, errno);
    staged_.push_back({temp, target, fd, false});
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail(target, errno);
      bytes.remove_prefix(size_t(n));
    }
    if (::fsync(fd) != 0) fail(target, errno);
    if (table && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) fail(target, errno);
    if (hidden) {
      try {
        platform::setDosAttributes(temp, platform::kHidden | platform::kSystem | platform::kArchive);
      } catch (const platform::FileError& e) {
        throw BackupError(e.what());
      }
    }
    if (!table) {
      ::close(fd);
      staged_.back().fd = -1;
    }
  }
  // Renames every staged file into place. A failure here is past the point of no return.
  void place(const fs::path& keptArchive) {
    std::set<fs::path> folders;
    for (Staged& s : staged_) {
      if (::rename(s.temp.c_str(), s.target.c_str()) != 0) {
        int err = errno;
        throw BackupError("Не удалось поставить на место файл " + quoted(s.target) + ": " +
                          platform::systemErrorText(err) + ". Магазин восстановлен не полностью: " +
                          (keptArchive.empty() ? std::string("повторите восстановление.")
                                               : "прежнее состояние сохранено в архиве " + quoted(keptArchive) + "."));
      }
      s.placed = true;
      folders.insert(s.target.parent_path());
    }
    for (const fs::path& dir : folders) {
      int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
      }
    }
  }
  size_t count() const { return staged_.size(); }

 private:
  struct Staged {
    fs::path temp, target;
    int fd;
    bool placed;
  };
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
  std::optional<std::string> bytes;
  try {
    bytes = platform::readFile(archive);
  } catch (const platform::FileError& e) {
    throw BackupError(e.what());
  }
  if (!bytes) throw BackupError("Нет файла архива " + quoted(archive) + ".");
  Snapshot snapshot = readArchive(*bytes, label);

  // Only the shop's own files, and all that make a shop.
  std::set<std::string> tables;
  bool recountDate = false;
  for (const SnapshotFile& f : snapshot.files) {
    if (!placeOfArchiveName(f.name, places))
      throw BackupError("В архиве «" + label + "» есть файл «" + f.name +
                        "», которого не бывает в магазине: это не копия магазина; ничего не изменено.");
    if (std::string t = tableOfArchiveName(f.name); !t.empty()) tables.insert(t);
    recountDate = recountDate || sameNameNoCase(fileNameOf(f.name), journal::kRecountDateFile);
  }
  for (const std::string& t : tableFileNames())
    if (!tables.count(t))
      throw BackupError("В архиве «" + label + "» нет таблицы «" + t + "»; ничего не изменено.");
  if (!recountDate)
    throw BackupError("В архиве «" + label + "» нет файла " + journal::kRecountDateFile + "; ничего не изменено.");
  checkTables(snapshot, label, clock);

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
  for (const SnapshotFile& f : snapshot.files) {
    fs::path target = *placeOfArchiveName(f.name, places);
    bool table = !tableOfArchiveName(f.name).empty();
    bool text = f.name.rfind(kBaseFolder, 0) != 0;  // day files and posldate.vip are hidden files
    staging.stage(target, f.bytes, table, text);
  }
  staging.place(result.keptArchive);
  result.files = staging.count();
  return result;
}

}  // namespace backup
