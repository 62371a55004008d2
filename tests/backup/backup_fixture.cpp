/*
 * Sets up a small shop on disk and reads folder trees back as maps from relative path to bytes, so
 * that a test compares two states with one equality. The constructor fills the tables first, then
 * writes the same day files to both folders that places() hands to the backup code. The hidden
 * folder lies under the temporary one, so files() covers both in a single walk.
 */
#include "tests/backup/backup_fixture.h"

#include "platform/places.h"
#include "store/table.h"
#include "tests/support/temp_dir.h"

namespace backup_test {

namespace fs = std::filesystem;
using testing_support::writeBytes;

BackupShop::BackupShop() {
  {
    // The block closes the tables before a test starts, since a restore refuses while one is held
    // open.
    store::Table cass(store::cassetteTableDef(), base(), clock);
    addCassettes(cass, {{"000001", "Осенний вальс"}, {"000002", "Звёздный десант", "15", "фантастика"}});
    store::Table clients(store::clientTableDef(), base(), clock);
    clients.open();
    clients.append();
    clients.setText("NOMER", "1001");
    clients.setText("FAMILIA", "Иванов");
    clients.setText("BALANS", "-20");
    clients.post();
    store::Table staff(store::employeeTableDef(), base(), clock);
    staff.open();
  }
  fs::create_directories(hiddenDir());
  for (const fs::path& d : {dir.path(), hiddenDir()}) {
    writeBytes(d / "posldate.vip", "20.12.26");
    writeBytes(d / "20.12.26.vip", "150\r\n\r\nвошел Администратор\t20.12.26\t\t9:00:00\r\n");
    writeBytes(d / "21.12.26.vip", "0\r\n");
  }
  writeBytes(dir / "readme.txt", "not the shop's");  // never part of a backup
}

journal::Places BackupShop::places() const { return {dir.path(), hiddenDir()}; }

fs::path BackupShop::hiddenDir() const { return platform::hiddenDayDir(dir / "C"); }

std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = testing_support::readBytes(e.path());
  return out;
}

std::map<std::string, std::string> BackupShop::files() const {
  std::map<std::string, std::string> out = filesUnder(dir.path());
  // erase() returns the next iterator, so the loop steps forward itself only past entries it
  // keeps.
  for (auto it = out.begin(); it != out.end();)
    it = it->first.rfind("Backup/", 0) == 0 ? out.erase(it) : std::next(it);
  return out;
}

}  // namespace backup_test
