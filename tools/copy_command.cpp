// The copy between a shop folder and a database. Folder to database runs in one transaction,
// so a failure anywhere leaves the database as it was. Database to folder reads one snapshot
// of the database and writes the shop under a staging name beside the destination, renamed
// into place only once it is whole.
#include "tools/copy_command.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "journal/day_files.h"
#include "journal/recount_date.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/places.h"
#include "platform/system_error_text.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_schema.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/table.h"
#include "tools/employees.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;
using store::pg::Connection;
using store::pg::Param;
using store::pg::Result;
using store::pg::Transaction;

namespace {

constexpr size_t kRowsPerInsert = 200;
constexpr int kRowsPerFetch = 5000;
constexpr const char* kRecountNote = "pereschet.vip";

const std::vector<const store::TableDef*>& shopTables() {
  static const std::vector<const store::TableDef*> defs{&store::cassetteTableDef(), &store::clientTableDef(),
                                                        &store::employeeTableDef()};
  return defs;
}

std::string inQuotes(const std::string& text) { return "«" + text + "»"; }

int currentYear(const platform::Clock& clock) { return clock.now().year; }

// A day file's name: dd.mm.yy.vip.
bool isDayFileName(const std::string& name) {
  if (name.size() != 12) return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (name[i] < '0' || name[i] > '9') return false;
  std::string ext = name.substr(8);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
  return name[2] == '.' && name[5] == '.' && ext == ".vip";
}

// The day files of a folder by their lower-case names (a Windows copy may say .VIP).
void collectDayFiles(const fs::path& dir, std::map<std::string, std::string>& files) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (!isDayFileName(name) || !e.is_regular_file(ec)) continue;
    std::transform(name.begin() + 8, name.end(), name.begin() + 8, [](unsigned char ch) { return char(std::tolower(ch)); });
    std::optional<std::string> bytes = journal::readIfPresent(e.path());
    if (bytes) files[name] = std::move(*bytes);
  }
  if (ec) throw SetupError("Не удалось прочитать папку " + inQuotes(dir.string()) + ": " + platform::systemErrorText(ec.value()));
}

// The day files of the named counters: in a folder of their own under the shop folder, one
// per counter, named after it. The shop's own (counter "") stay where the program reads them.
constexpr const char* kCountersFolder = "Кассы";

// Day files by counter, each counter's by lower-case name.
using CounterDayFiles = std::map<std::string, std::map<std::string, std::string>>;

// The named counters' day files of a shop folder: each folder under Кассы/ is one counter's.
void collectCounterDayFiles(const fs::path& shopDir, CounterDayFiles& files) {
  const fs::path dir = shopDir / kCountersFolder;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_directory(ec)) continue;
    const std::string counter = e.path().filename().string();
    if (!journal::isCounterFolderName(counter))
      throw SetupError("Папка " + inQuotes(e.path().string()) + " названа не так, как может называться касса; "
                       "переименуйте её по имени кассы из videoprokat.conf и повторите copy.");
    collectDayFiles(e.path(), files[counter]);
  }
  if (ec) throw SetupError("Не удалось прочитать папку " + inQuotes(dir.string()) + ": " + platform::systemErrorText(ec.value()));
}

// --- folder to database

// The value of a field of the current record as the database takes it.
std::optional<std::string> columnValue(const store::Table& t, const store::FieldDef& f) {
  switch (f.type) {
    case store::FieldType::Numeric:
    case store::FieldType::Float: {
      if (t.isBlank(f.name)) return std::nullopt;
      std::string text = t.text(f.name);
      std::replace(text.begin(), text.end(), ',', '.');
      return text;
    }
    case store::FieldType::Date: {
      std::optional<store::Date> d = t.date(f.name);
      if (!d) return std::nullopt;
      std::string ymd = d->dbfText();
      return ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2);
    }
    default: return t.text(f.name);
  }
}

// The program works on with a table cut short (its last records lost), as dBASE does; a copy
// of it would pass the loss on as if nothing were missing, so copy refuses it.
void refuseCutShort(const fs::path& table) {
  std::ifstream in(table, std::ios::binary);
  unsigned char h[12] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return;  // the table's opening says what is wrong
  const uint64_t declared = h[4] | h[5] << 8 | h[6] << 16 | uint64_t(h[7]) << 24;
  const uint64_t headerLength = h[8] | h[9] << 8, recordLength = h[10] | h[11] << 8;
  std::error_code ec;
  const uint64_t size = fs::file_size(table, ec);
  if (!ec && size < headerLength + declared * recordLength) {
    throw SetupError("Таблица " + inQuotes(table.string()) + " короче, чем указано в её заголовке: в ней недостаёт записей. "
                     "Магазин не скопирован; восстановите таблицу из архива (команда restore).");
  }
}

size_t copyTableIn(const store::TableDef& def, const fs::path& base, Connection& c, const platform::Clock& clock) {
  store::Table t(def, base, clock);
  t.setExclusive(true);  // no counter writes while its records are being read
  t.open();
  refuseCutShort(t.filePath());
  t.setFiltered(false);
  t.setOrder("");
  const std::string head = "INSERT INTO " + store::pg::tableName(def) + " (" + store::pg::columnList(def) + ") VALUES ";
  const size_t width = def.fields.size();
  std::vector<Param> params;
  size_t rows = 0, total = 0;
  auto flush = [&] {
    if (rows == 0) return;
    std::string sql = head;
    for (size_t r = 0; r < rows; ++r) {
      sql += r ? ",(" : "(";
      for (size_t f = 0; f < width; ++f) sql += (f ? ",$" : "$") + std::to_string(r * width + f + 1);
      sql += ")";
    }
    c.exec(sql, params);
    params.clear();
    rows = 0;
  };
  for (t.first(); !t.eof(); t.next()) {
    for (const store::FieldDef& f : def.fields) params.emplace_back(columnValue(t, f));
    ++total;
    if (++rows == kRowsPerInsert) flush();
  }
  flush();
  t.close();
  return total;
}

// --- database to folder

std::optional<store::Date> isoDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  return store::parseDbfDate(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
}

size_t copyTableOut(const store::TableDef& def, Connection& c, const fs::path& base, const platform::Clock& clock) {
  store::Table t(def, base, clock);
  t.setExclusive(true);
  t.open();
  t.holdSyncs(true);
  c.exec("DECLARE shop_rows NO SCROLL CURSOR FOR SELECT " + store::pg::columnList(def) + " FROM " +
         store::pg::tableName(def) + " WHERE NOT deleted ORDER BY id");
  size_t total = 0;
  for (;;) {
    Result r = c.exec("FETCH " + std::to_string(kRowsPerFetch) + " FROM shop_rows");
    if (r.rows() == 0) break;
    for (int row = 0; row < r.rows(); ++row) {
      t.append();
      for (size_t f = 0; f < def.fields.size(); ++f) {
        const store::FieldDef& field = def.fields[f];
        if (r.isNull(row, int(f))) continue;
        std::string value = r.text(row, int(f));
        if (field.type == store::FieldType::Date) {
          std::optional<store::Date> d = isoDate(value);
          if (!d) throw SetupError("В базе данных дата " + inQuotes(value) + " поля " + field.name + " вне лет, которые вмещает таблица.");
          t.setDate(field.name, d);
        } else {
          if (field.type != store::FieldType::Character) std::replace(value.begin(), value.end(), '.', ',');
          t.setText(field.name, value);
        }
      }
      t.post();
      ++total;
    }
  }
  c.exec("CLOSE shop_rows");
  t.holdSyncs(false);
  t.close();
  return total;
}

constexpr std::string_view kStagingMark = ".videoprokat-copy-";
constexpr size_t kStagingLetters = 6;  // mkdtemp's

// The start of the names of the staging folders beside `dest`: ".NAME.videoprokat-copy-".
std::string stagingPrefix(const fs::path& dest) { return "." + dest.filename().string() + std::string(kStagingMark); }

bool isStagingName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kStagingLetters || !name.starts_with(prefix)) return false;
  for (char ch : name.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
  return true;
}

fs::path folderOf(const fs::path& p) { return p.empty() ? fs::path(".") : p; }

// A folder made for the new shop beside its place and removed again unless it was moved there.
// It is marked in use while the copy runs (platform/leftovers.h): a later copy or setup
// command tells the one of a killed copy by its lock, which went with its process.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& dest) {
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string pattern = (folderOf(dest.parent_path()) / (stagingPrefix(dest) + "XXXXXX")).string();
      if (!mkdtemp(pattern.data()))
        throw SetupError("Не удалось создать папку рядом с " + inQuotes(dest.string()) + ": " + platform::systemErrorText(errno));
      const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        const int err = errno;
        ::rmdir(pattern.c_str());
        throw SetupError("Не удалось открыть папку " + inQuotes(pattern) + ": " + platform::systemErrorText(err));
      }
      if (!platform::markInUse(fd, pattern)) {  // another command swept it before it was marked
        ::close(fd);
        continue;
      }
      path_ = pattern;
      fd_ = fd;
    }
    if (path_.empty()) throw SetupError("Не удалось создать временную папку рядом с " + inQuotes(dest.string()) + ".");
    // It becomes the shop folder: readable as every shop folder is, not only by its maker.
    ::chmod(path_.c_str(), platform::kFolderMode);
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (fd_ >= 0) ::close(fd_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& path() const { return path_; }
  // Renames it to `dest`, which must not exist or be an empty folder.
  void moveTo(const fs::path& dest) {
    std::error_code ec;
    fs::rename(path_, dest, ec);
    if (ec) {
      throw SetupError("Магазин не удалось перенести в папку " + inQuotes(dest.string()) +
                       (ec == std::errc::directory_not_empty || ec == std::errc::file_exists
                            ? std::string(": она уже не пуста.")
                            : ": " + platform::systemErrorText(ec.value())));
    }
    path_.clear();
  }

 private:
  fs::path path_;
  int fd_ = -1;  // holds the in-use lock
};

void refuseDestinationFolder(const fs::path& dest) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(dest, ec);
  if (!fs::exists(st)) {
    fs::path parent = dest.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec))
      throw SetupError("Папка " + inQuotes(parent.string()) + " не найдена: создайте её сначала.");
    return;
  }
  if (!fs::is_directory(st)) throw SetupError("Путь " + inQuotes(dest.string()) + " занят файлом; для магазина нужна папка.");
  for (const char* name : {"Base", journal::kRecountDateFile}) {
    if (fs::exists(fs::symlink_status(platform::findNoCase(dest, name), ec)))
      throw SetupError("В папке " + inQuotes(dest.string()) + " уже есть магазин: copy ничего не перезаписывает. Выберите новую папку.");
  }
  if (!fs::is_empty(dest, ec))
    throw SetupError("Папка " + inQuotes(dest.string()) + " не пуста: магазин копируется только в новую или пустую папку.");
}

}  // namespace

void sweepKilledCopies(const fs::path& shopDir) noexcept {
  try {
    const std::string name = shopDir.filename().string();
    if (name.empty() || name == "." || name == "..") return;
    const std::string prefix = stagingPrefix(shopDir);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(shopDir.parent_path()), ec), end; !ec && it != end; it.increment(ec))
      if (isStagingName(it->path().filename().string(), prefix))
        platform::removeLeftover(it->path(), platform::LeftoverKind::Folder);
  } catch (...) {
    // What cannot be swept now is swept by a later command.
  }
}

CopiedShop copyFolderToDatabase(const fs::path& shopDir, const fs::path& driveC, const std::string& uri,
                                const platform::Clock& clock) {
  const fs::path base = shopBaseDir(shopDir);
  const journal::Places places{shopDir, platform::hiddenDayDir(driveC)};
  if (fs::exists(journal::placeOf(places.hiddenDir, kRecountNote)))
    throw SetupError("Пересчёт долгов в этом магазине прерван: запустите программу, чтобы он закончился, и повторите copy.");
  // The recount date as the program reads it: the hidden copy wins.
  std::optional<std::string> recountText = journal::readIfPresent(journal::placeOf(places.hiddenDir, journal::kRecountDateFile));
  if (!recountText) recountText = journal::readIfPresent(journal::placeOf(places.programDir, journal::kRecountDateFile));
  if (!recountText) throw SetupError("В магазине нет файла posldate.vip с датой пересчёта: программа с ним не работает.");
  std::optional<store::Date> recount = journal::parseRecountDate(platform::cp1251ToUtf8(*recountText), currentYear(clock));
  if (!recount) throw SetupError("Файл posldate.vip магазина повреждён: в нём нет даты.");
  CounterDayFiles dayFiles;
  collectDayFiles(places.programDir, dayFiles[""]);
  collectDayFiles(places.hiddenDir, dayFiles[""]);  // the hidden copies win
  collectCounterDayFiles(shopDir, dayFiles);

  Connection c(uri);
  Transaction tx(c);
  if (store::pg::holdsShop(c))
    throw SetupError("В базе данных " + inQuotes(c.shown()) + " уже есть магазин: copy ничего не перезаписывает.");
  store::pg::createSchema(c);
  CopiedShop copied;
  copied.cassettes = copyTableIn(store::cassetteTableDef(), base, c, clock);
  copied.clients = copyTableIn(store::clientTableDef(), base, c, clock);
  copied.employees = copyTableIn(store::employeeTableDef(), base, c, clock);
  std::string ymd = recount->dbfText();
  c.exec("INSERT INTO recount_date (day) VALUES ($1)", {ymd.substr(0, 4) + "-" + ymd.substr(4, 2) + "-" + ymd.substr(6, 2)});
  for (auto& [counter, files] : dayFiles) {
    for (auto& [name, bytes] : files) {
      c.exec("INSERT INTO day_file (counter, name, content) VALUES ($1, $2, $3)", {counter, name, Param::bytes(bytes)});
      ++copied.dayFiles;
    }
  }
  tx.commit();
  return copied;
}

CopiedShop copyDatabaseToFolder(const std::string& uri, const fs::path& destAsGiven, const fs::path& driveC,
                                const platform::Clock& clock) {
  const fs::path dest = destAsGiven.has_filename() ? destAsGiven : destAsGiven.parent_path();
  sweepKilledCopies(dest);
  refuseDestinationFolder(dest);
  Connection c(uri);
  // One snapshot of the whole shop, however the counters go on working meanwhile.
  Transaction tx(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  if (!store::pg::holdsShop(c))
    throw SetupError("В базе данных " + inQuotes(c.shown()) + " нет магазина (его создаёт команда init или copy).");
  Result recount = c.exec("SELECT day FROM recount_date");
  std::optional<store::Date> day = recount.rows() == 1 ? isoDate(recount.text(0, 0)) : std::nullopt;
  if (!day) throw SetupError("В базе данных нет даты пересчёта: такой магазин программа не откроет.");

  StagingFolder staging(dest);
  const fs::path base = staging.path() / "Base";
  std::error_code ec;
  if (!fs::create_directory(base, ec))
    throw SetupError("Не удалось создать папку " + inQuotes(base.string()) + ": " + platform::systemErrorText(ec.value()));
  const store::Date today{clock.now().year, clock.now().month, clock.now().day};
  CopiedShop copied;
  for (const store::TableDef* def : shopTables()) {
    store::createTable(*def, base, today);
    size_t n = copyTableOut(*def, c, base, clock);
    if (def == &store::cassetteTableDef()) copied.cassettes = n;
    else if (def == &store::clientTableDef()) copied.clients = n;
    else copied.employees = n;
  }
  const std::string recountBytes = day->shortText();
  journal::writeHiddenFile(staging.path() / journal::kRecountDateFile, recountBytes);
  Result days = c.exec("SELECT counter, name, content FROM day_file ORDER BY counter, name");
  for (int i = 0; i < days.rows(); ++i) {
    // The names become a folder's and a file's: only ever a counter's and a day's, never a
    // path elsewhere.
    const std::string counter = days.text(i, 0);
    if (!counter.empty() && !journal::isCounterFolderName(counter))
      throw SetupError("В базе данных дневные файлы кассы с именем " + inQuotes(counter) +
                       ", которое не может быть именем папки («.», «..», «/», «\\» или управляющие знаки). "
                       "Магазин не скопирован.");
    if (!isDayFileName(days.text(i, 1)))
      throw SetupError("В базе данных дневной файл с неверным именем " + inQuotes(days.text(i, 1)) + ".");
  }
  std::vector<int> ownDays;  // the rows of the shop's own day files
  for (int i = 0; i < days.rows(); ++i) {
    const std::string counter = days.text(i, 0);
    fs::path dir = staging.path();
    if (counter.empty()) {
      ownDays.push_back(i);
    } else {
      dir = dir / kCountersFolder / counter;
      platform::createFolders(dir, ec);
      if (ec) throw SetupError("Не удалось создать папку " + inQuotes(dir.string()) + ": " + platform::systemErrorText(ec.value()));
    }
    journal::writeHiddenFile(dir / days.text(i, 1), days.bytesAt(i, 2));
  }
  copied.dayFiles = size_t(days.rows());
  tx.commit();

  // The hidden folder is made before the shop moves into place, as init does.
  const fs::path hidden = platform::hiddenDayDir(driveC);
  platform::createFolders(hidden, ec);
  if (ec) throw SetupError("Не удалось создать папку " + inQuotes(hidden.string()) + ": " + platform::systemErrorText(ec.value()));
  staging.moveTo(dest);
  // The hidden folder gets what it lacks, never a day file of another shop overwritten. Its
  // recount date, which the program reads before the folder's, is the database's unless it is
  // later: an older one (this account's shop before it moved to the database) would charge
  // again every day the database's recounts have charged.
  const std::optional<std::string> hiddenRecount =
      journal::readIfPresent(journal::placeOf(hidden, journal::kRecountDateFile));
  const std::optional<store::Date> hiddenDay =
      hiddenRecount ? journal::parseRecountDate(platform::cp1251ToUtf8(*hiddenRecount), currentYear(clock)) : std::nullopt;
  if (!hiddenRecount || (hiddenDay && *hiddenDay < *day))
    journal::writeHiddenFile(hidden / journal::kRecountDateFile, recountBytes);
  for (int i : ownDays) {
    if (!fs::exists(journal::placeOf(hidden, days.text(i, 1)))) journal::writeHiddenFile(hidden / days.text(i, 1), days.bytesAt(i, 2));
  }
  return copied;
}

CopiedShop copyShop(std::string_view source, std::string_view dest, const fs::path& driveC, const platform::Clock& clock) {
  const bool fromDb = store::pg::isDatabaseUri(source), toDb = store::pg::isDatabaseUri(dest);
  if (fromDb == toDb) {
    throw SetupError(fromDb ? "Обе стороны copy — базы данных: одна из них должна быть папкой магазина."
                            : "Обе стороны copy — папки: одна из них должна быть базой данных (postgresql://…). "
                              "Копию папки снимает команда backup.");
  }
  if (toDb) return copyFolderToDatabase(fs::path(source), driveC, std::string(dest), clock);
  return copyDatabaseToFolder(std::string(source), fs::path(dest), driveC, clock);
}

}  // namespace setup
