// The day's start and each shift's start, as the main window runs them.
#include "shop/day_start.h"

#include <sodium.h>

#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "backup/daily_backup.h"
#include "backup/leftover_sweep.h"
#include "backup/shop_files.h"
#include "journal/day_files.h"
#include "journal/recount_date.h"
#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "rental/database_recount.h"
#include "rental/new_day_recount.h"
#include "shop/counter_conf.h"
#include "shop/shared_state.h"
#include "signin/old_password.h"
#include "store/password_hash.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"

namespace fs = std::filesystem;

namespace shop {

namespace {

int characters(std::string_view utf8) {
  int n = 0;
  for (size_t pos = 0; pos < utf8.size(); ++n)
    if (!platform::nextUtf8(utf8, pos)) ++pos;
  return n;
}

// Relative names (the day files of older tools, Base/) are the program folder's.
void workInProgramFolder(const std::string& exeDir) {
  std::error_code ec;
  fs::current_path(exeDir, ec);
}

// The typed password leaves no copy in this buffer once the check is over.
void wipe(std::string& password) {
  if (!password.empty()) sodium_memzero(password.data(), password.size());
  password.clear();
}

}  // namespace

store::Date today(const platform::Clock& clock) {
  platform::DateTime t = clock.now();
  return store::Date(t.year, t.month, t.day);
}

bool openTheDay(ShopDay& day, const platform::Clock& clock, const fs::path& driveC, Teller& teller) {
  SharedState& s = shared();
  s.DayCash = store::Amount();
  s.ExeDir = day.places().programDir.string();
  if (!s.ExeDir.empty() && s.ExeDir.back() != '/') s.ExeDir += '/';
  workInProgramFolder(s.ExeDir);
  store::Date now = today(clock);
  s.DayFileName = now.shortText() + ".vip";
  s.HiddenDayDir = day.places().hiddenDir.string();
  backup::sweepShopLeftovers(day.places());  // what a killed program or setup command left behind

  try {
    if (auto loaded = journal::loadDayFile(day.places(), s.DayFileName)) {
      day.Memo1().setText(std::move(loaded->text));
      s.DayCash = loaded->takings;
    }
  } catch (const journal::JournalError& e) {
    teller.error(e.what());
    return false;
  }
  s.TodayStr = now.shortText();
  makeHiddenFolders(driveC);
  workInProgramFolder(s.ExeDir);

  try {
    day.store().closeAll();
    day.store().openAll();
  } catch (const std::exception& e) {
    teller.error(e.what());
  }
  return true;
}

void makeHiddenFolders(const fs::path& driveC) {
  // The root of the hidden folder first, which a new account does not have yet, then each
  // level in turn; one that cannot be made is passed over.
  std::error_code ec;
  platform::createFolders(driveC, ec);
  fs::path level = driveC;
  for (const char* part : {"WINDOWS", "History", "procHis", "video", "otchet", "dnevnoy", "1", "2",
                           "3", "4", "5", "6", "7"}) {
    level /= part;
    platform::createFolder(level, ec);
  }
}

namespace {

// Where the setup tool finds the shop: the program folder, or at a counter of a database the
// database its videoprokat.conf names (the counter's folder has no tables of its own).
std::string shopPlace(const ShopDay& day) {
  const std::string folder = day.places().programDir.string();
  if (!day.onDatabase()) return folder;
  try {
    if (std::optional<CounterConf> conf = readCounterConf(day.places().programDir)) return conf->database;
  } catch (const std::exception&) {
    // A broken file opened no table: no employee was read from anywhere.
  }
  return folder;
}

}  // namespace

Next checkSignIn(ShopDay& day, Teller& teller, const std::string& user, std::string& password) {
  SharedState& s = shared();
  s.UserPassword.clear();
  bool ok = false;
  bool oldForm = false;  // the employee's PAROL is still scrambled, as the old layout kept it
  store::Table& t3 = day.Table3();
  try {
    if (!user.empty() && t3.isOpen() && t3.locate("FAM", user, {.caseInsensitive = true, .partialKey = false})) {
      std::string stored = t3.text("PAROL");
      // A scrambled password is never compared: anyone can read it back from the table.
      oldForm = !store::isPasswordHash(stored);
      ok = !oldForm && characters(password) <= store::kMaxPasswordLength && store::verifyPassword(password, stored);
    }
  } catch (const std::exception& e) {
    teller.error(e.what());
    ok = false;
  }
  wipe(password);
  if (oldForm) {
    teller.information(signin::oldPasswordMessage(shopPlace(day), user));
    return Next::End;
  }
  if (!ok) {
    teller.information("Доступ не разрешен!!!");
    return Next::End;
  }
  s.CurrentUser = user;
  s.AdminMode = user == store::kAdministrator;
  return Next::GoOn;
}

Next beginTheShift(ShopDay& day, const platform::Clock& clock, Teller& teller) {
  const store::Date now = today(clock);
  platform::DateTime t = clock.now();
  day.Memo1().addEntry("\r\nвошел " + shared().CurrentUser + "\t" + now.shortText() + "\t\t" +
                       store::longTimeText(t.hour, t.minute, t.second) + "\r\n");
  if (!day.Save()) return Next::GoOn;
  // A shop on a database is backed up by its server (pg_dump, a standby), not by each counter.
  if (!day.onDatabase()) backUpTheDay(day.places(), now, teller);
  return recountTheDay(day, now, teller);
}

namespace {

std::string backupFailure(const fs::path& folder, const std::string& why) {
  return "Не удалось сохранить резервную копию базы за сегодня в папку «" + folder.string() + "».\n" + why +
         "\n\nРабота продолжается; сообщите администратору.";
}

// The packing of the day's archive beside the windows: its failure, told when it is known.
struct Packing {
  std::mutex mutex;
  std::future<std::string> done;  // the failure's text, empty when the archive is written
  ~Packing() {
    if (done.valid()) done.wait();
  }
};

Packing& packing() {
  // Waited for at the program's end, should nobody have asked before: the shop's list of
  // table names the packing reads is made first, so it goes only after that wait.
  (void)backup::tableFileNames();
  static Packing p;
  return p;
}

}  // namespace

void backUpTheDay(const journal::Places& places, const store::Date& today, Teller& teller) {
  const fs::path folder = backup::backupFolderOf(places.programDir);
  // An earlier sign-in's packing, still going: done first, and its failure told.
  if (std::string failed = finishDailyBackup(); !failed.empty()) teller.error(failed);
  if (backup::hasDailyArchive(folder, today)) return;
  try {
    // The snapshot here, under the tables' shared lock: the moment the archive holds, before
    // the recount and before any exclusive use of the tables; the packing of its copies into
    // the archive goes on beside the window.
    std::shared_ptr<backup::DailyArchiveJob> job;
    teller.withProgress("Резервная копия базы...", [&](const Teller::Progress& progress) {
      job = std::make_shared<backup::DailyArchiveJob>(places, folder, today, progress);
    });
    std::lock_guard lock(packing().mutex);
    packing().done = std::async(std::launch::async, [job = std::move(job), folder]() -> std::string {
      try {
        job->finish();
        return {};
      } catch (const std::exception& e) {
        return backupFailure(folder, e.what());
      }
    });
  } catch (const std::exception& e) {
    teller.error(backupFailure(folder, e.what()));
  }
}

std::string finishDailyBackup() {
  std::lock_guard lock(packing().mutex);
  if (!packing().done.valid()) return {};
  return packing().done.get();
}

namespace {

// A shop on a database recounts once a day for all its counters, by the database's recount
// date: the counter that signs in first recounts, one signing in meanwhile waits for it and
// then finds the day done. The counter's posldate.vip plays no part.
Next recountTheDatabaseDay(ShopDay& day, const store::Date& today, Teller& teller) {
  std::shared_ptr<store::pg::Connection> c;
  try {
    c = day.clientsConnection()->get();
    std::optional<int> days = rental::databaseDaysSinceRecount(*c, today);
    if (!days) {
      teller.information("Система повреждена, вызовите администратора!");
      return Next::EndFailed;
    }
    if (*days <= 0) return Next::GoOn;
  } catch (const std::exception& e) {
    teller.error(e.what());
    return Next::GoOn;
  }
  teller.information("Прошел кассовый день, необходимо провести пересчет базы!");
  try {
    teller.withProgress("Пересчет базы...", [&](const Teller::Progress& progress) {
      rental::runDatabaseRecount(day.store(), *c, today, progress);
    });
  } catch (const std::exception& e) {
    teller.error(e.what());  // nothing of it was charged: the next sign-in recounts the day
  }
  return Next::GoOn;
}

}  // namespace

Next recountTheDay(ShopDay& day, const store::Date& today, Teller& teller) {
  if (day.onDatabase()) {
    // A settings file that names no usable database opened no table: nothing to recount.
    return day.clientsConnection() ? recountTheDatabaseDay(day, today, teller) : Next::GoOn;
  }
  journal::RecountCheck check;
  try {
    check = journal::checkRecountDate(day.places(), today);
  } catch (const std::exception& e) {
    teller.error(e.what());
    return Next::GoOn;
  }
  if (check.outcome == journal::RecountDate::Damaged) {
    teller.information("Система повреждена, вызовите администратора!");
    return Next::EndFailed;
  }
  if (check.outcome != journal::RecountDate::RecountDue) return Next::GoOn;
  teller.information("Прошел кассовый день, необходимо провести пересчет базы!");
  try {
    teller.withProgress("Пересчет базы...", [&](const Teller::Progress& progress) {
      rental::runNewDayRecount(day.store(), day.places(), today, check, progress);
    });
  } catch (const rental::RecountStopped& e) {
    teller.error(e.what());
    // Debits the note holds may be missing from the clients: nothing may touch them before
    // the next start writes them again.
    if (e.debitsInDoubt) return Next::End;
  } catch (const std::exception& e) {
    teller.error(e.what());
  }
  return Next::GoOn;
}

}  // namespace shop
