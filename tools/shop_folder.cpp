// A new shop folder. Nothing of an existing shop is ever overwritten: the checks come first,
// the shop is made out of sight and moved into place at the end, and a failure halfway
// removes what this run made, so a retry starts clean.
#include "tools/shop_folder.h"

#include <cstring>
#include <system_error>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/places.h"
#include "platform/system_error_text.h"
#include "store/values/date.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tools/demo_days.h"
#include "tools/demo_shop.h"
#include "tools/employees.h"
#include "tools/setup_error.h"
#include "tools/shop_staging.h"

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

// The folders above a new shop folder that this run made, removed again (each only when it
// is empty) unless the shop was made.
class NewParents {
 public:
  explicit NewParents(const fs::path& dir) {
    std::error_code ec;
    for (fs::path p = dir; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
      made_.push_back(p);
      if (p == p.parent_path()) break;
    }
  }
  ~NewParents() {
    std::error_code ec;
    for (const fs::path& p : made_) {
      if (!fs::remove(p, ec)) break;
    }
  }
  NewParents(const NewParents&) = delete;
  NewParents& operator=(const NewParents&) = delete;
  void keep() { made_.clear(); }

 private:
  std::vector<fs::path> made_;  // the nearest first
};

[[noreturn]] void folderError(const fs::path& dir, const std::error_code& ec) {
  throw SetupError("Не удалось создать папку " + inQuotes(dir) + ": " + platform::systemErrorText(ec.value()));
}

void makeDirectories(const fs::path& dir) {
  std::error_code ec;
  platform::createFolders(dir, ec);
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

NewShop initShop(const fs::path& dirAsGiven, const fs::path& driveC, bool demo, const platform::Clock& clock,
                 const std::function<void()>& afterStep) {
  const auto stepDone = [&] {
    if (afterStep) afterStep();
  };
  // "shop/" names the folder "shop".
  const fs::path dir = dirAsGiven.has_filename() ? dirAsGiven : dirAsGiven.parent_path();
  std::error_code ec;
  fs::file_status st = fs::status(dir, ec);
  bool dirIsNew = !fs::exists(st);
  if (!dirIsNew && !fs::is_directory(st)) {
    throw SetupError("Путь " + inQuotes(dir) + " занят файлом; для магазина нужна папка.");
  }
  ShopStaging::sweepEarlier(dir);
  if (!dirIsNew) {
    refuseExisting(dir, "Base");
    refuseExisting(dir, kRecountFile);
  }

  NewParents parents(dir.parent_path());
  if (dirIsNew && !dir.parent_path().empty()) makeDirectories(dir.parent_path());
  ShopStaging staging(dir);
  stepDone();

  const fs::path base = staging.path() / "Base";
  if (!platform::createFolder(base, ec)) folderError(base, ec);
  const store::Date day = today(clock);
  for (const store::TableDef* def :
       {&store::cassetteTableDef(), &store::clientTableDef(), &store::employeeTableDef()}) {
    store::createTable(*def, base, day);  // with its production index file
    stepDone();
  }

  NewShop shop;
  shop.employees.push_back(addWithNewPassword(base, store::kAdministrator, clock));
  if (demo) {
    shop.employees.push_back(addWithNewPassword(base, kDemoCashier, clock));
    stepDone();
    fillDemoShop(base, clock);
  }
  stepDone();
  writeRecountDate(staging.path() / kRecountFile, clock);
  stepDone();

  // The hidden folder is made before the shop moves into place, since that is what fails
  // when drive C: cannot be written; its recount date is written once the shop stands.
  const fs::path hidden = platform::hiddenDayDir(driveC);
  makeDirectories(hidden);
  const fs::path hiddenRecount = platform::findNoCase(hidden, kRecountFile);
  if (auto existing = platform::readFile(hiddenRecount)) shop.keptHiddenRecountDate = platform::cp1251ToUtf8(*existing);
  stepDone();

  staging.moveIntoPlace(stepDone);
  stepDone();
  // The demo's past days come once the shop stands (a kill among them leaves a whole shop with
  // fewer days of history); the hidden folder gets them only when no other shop on this
  // computer uses it, so a real shop's history gets no made-up days.
  if (demo) {
    writeDemoDays(dir, shop.keptHiddenRecountDate.empty() ? hidden : fs::path(), clock);
    stepDone();
  }
  if (shop.keptHiddenRecountDate.empty()) {
    writeRecountDate(hiddenRecount, clock);
    stepDone();
  }
  staging.keep();
  parents.keep();
  return shop;
}

}  // namespace setup
