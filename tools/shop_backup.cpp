// The two commands over the backup library, with the tool's own checks of its arguments.
#include "tools/shop_backup.h"

#include <system_error>

#include "backup/backup_error.h"
#include "platform/places.h"
#include "tools/employees.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

journal::Places placesOf(const fs::path& dir, const fs::path& driveC) {
  return {dir, platform::hiddenDayDir(driveC)};
}

store::Date today(const platform::Clock& clock) {
  platform::DateTime now = clock.now();
  return {now.year, now.month, now.day};
}

}  // namespace

backup::WrittenArchive backupShop(const fs::path& dir, const fs::path& dest, const fs::path& driveC,
                                  const platform::Clock& clock) {
  shopBaseDir(dir);  // a shop folder, or a clear message
  std::error_code ec;
  // A stick that is not mounted leaves an empty mount point or none: never write beside it.
  if (!fs::is_directory(dest, ec))
    throw SetupError("Папка «" + dest.string() + "» не найдена: подключите диск и повторите.");
  try {
    return backup::writeDailyArchive(placesOf(dir, driveC), dest, today(clock));
  } catch (const backup::BackupError& e) {
    throw SetupError(e.what());
  }
}

backup::RestoreResult restoreShop(const fs::path& dir, const fs::path& archive, const fs::path& driveC,
                                  const platform::Clock& clock) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw SetupError("Папка «" + dir.string() + "» не найдена.");
  try {
    return backup::restoreShop(placesOf(dir, driveC), archive, clock);
  } catch (const backup::BackupError& e) {
    throw SetupError(e.what());
  }
}

}  // namespace setup
