// A new shop folder. Nothing of an existing shop is ever overwritten: the checks come first,
// and a failure halfway removes what this run made, so a retry starts clean.
#include "tools/shop_folder.h"

#include <cstring>
#include <system_error>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/system_error_text.h"
#include "store/date.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tools/demo_days.h"
#include "tools/demo_shop.h"
#include "tools/employees.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecountFile = "posldate.vip";

store::Date today(const platform::Clock& clock) {
  platform::DateTime now = clock.now();
  return store::Date{now.year, now.month, now.day};
}

std::string inQuotes(const fs::path& p) { return "«" + p.string() + "»"; }

void refuseExisting(const fs::path& dir, const char* name) {
  fs::path found = platform::findNoCase(dir, name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(found, ec))) {
    throw SetupError("В папке " + inQuotes(dir) + " уже есть " + inQuotes(found.filename()) +
                     ": здесь уже есть магазин, а init ничего не перезаписывает. "
                     "Выберите другую папку.");
  }
}

// Undoes this run's work unless dismissed: Base/ and posldate.vip, then the folders this run
// made, each only when it is empty again.
class Rollback {
 public:
  explicit Rollback(fs::path dir) : dir_(std::move(dir)) {
    if (!dir_.has_filename()) dir_ = dir_.parent_path();  // "shop/" names the folder "shop"
    std::error_code ec;
    for (fs::path p = dir_; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
      newFolders_.push_back(p);
      if (p == p.parent_path()) break;
    }
  }
  ~Rollback() {
    if (done_) return;
    std::error_code ec;
    if (baseMade_) fs::remove_all(dir_ / "Base", ec);
    if (recountMade_) fs::remove(dir_ / kRecountFile, ec);
    for (const fs::path& p : newFolders_) {
      if (!fs::remove(p, ec)) break;
    }
  }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  void baseMade() { baseMade_ = true; }
  void recountMade() { recountMade_ = true; }
  void dismiss() { done_ = true; }

 private:
  fs::path dir_;
  std::vector<fs::path> newFolders_;  // the shop folder first, then its new parents
  bool baseMade_ = false;
  bool recountMade_ = false;
  bool done_ = false;
};

[[noreturn]] void folderError(const fs::path& dir, const std::error_code& ec) {
  throw SetupError("Не удалось создать папку " + inQuotes(dir) + ": " + platform::systemErrorText(ec.value()));
}

void makeDirectories(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) folderError(dir, ec);
}

NewEmployee addWithNewPassword(const fs::path& base, const char* name, const platform::Clock& clock) {
  NewEmployee e{name, generatePassword()};
  addEmployee(base, e.name, e.password.view(), clock);
  return e;
}

}  // namespace

void writeRecountDate(const fs::path& file, const platform::Clock& clock) {
  platform::writeFileAtomically(file, today(clock).shortText());
  platform::setDosAttributes(file, platform::kHidden | platform::kSystem | platform::kArchive);
}

NewShop initShop(const fs::path& dir, const fs::path& driveC, bool demo, const platform::Clock& clock) {
  std::error_code ec;
  fs::file_status st = fs::status(dir, ec);
  bool dirIsNew = !fs::exists(st);
  if (!dirIsNew && !fs::is_directory(st)) {
    throw SetupError("Путь " + inQuotes(dir) + " занят файлом; для магазина нужна папка.");
  }
  if (!dirIsNew) {
    refuseExisting(dir, "Base");
    refuseExisting(dir, kRecountFile);
  }

  Rollback rollback(dir);
  makeDirectories(dir);
  const fs::path base = dir / "Base";
  if (!fs::create_directory(base, ec)) {
    if (ec) folderError(base, ec);
    refuseExisting(dir, "Base");  // made by someone else a moment ago
  }
  rollback.baseMade();

  const store::Date day = today(clock);
  for (const store::TableDef* def :
       {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()}) {
    store::createTable(*def, base, day);  // with its production index file
  }

  NewShop shop;
  shop.employees.push_back(addWithNewPassword(base, store::kAdministrator, clock));
  if (demo) {
    shop.employees.push_back(addWithNewPassword(base, kDemoCashier, clock));
    fillDemoShop(base, clock);
  }

  rollback.recountMade();
  writeRecountDate(dir / kRecountFile, clock);
  const fs::path hidden = platform::hiddenDayDir(driveC);
  makeDirectories(hidden);
  const fs::path hiddenRecount = platform::findNoCase(hidden, kRecountFile);
  if (auto existing = platform::readFile(hiddenRecount)) {
    shop.keptHiddenRecountDate = platform::cp1251ToUtf8(*existing);
  } else {
    writeRecountDate(hiddenRecount, clock);
  }
  if (demo) {
    // The hidden folder of another shop on this computer gets no made-up days in its history.
    writeDemoDays(dir, shop.keptHiddenRecountDate.empty() ? hidden : fs::path(), clock);
  }

  rollback.dismiss();
  return shop;
}

}  // namespace setup
