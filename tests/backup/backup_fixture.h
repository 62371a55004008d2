// A small shop for the backup tests: the three tables with a few records and their index
// files, posldate.vip and two day files in the program folder and in the hidden folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "journal/day_files.h"
#include "tests/store/shop_fixture.h"

namespace backup_test {

class BackupShop : public testing_support::ShopFixture {
 public:
  BackupShop();

  journal::Places places() const;
  std::filesystem::path hiddenDir() const;
  std::filesystem::path backupDir() const { return dir / "Backup"; }

  // Every file of the shop (tables, index files, posldate.vip, day files) by its path
  // relative to the temporary folder, with its bytes; the Backup folder is left out.
  std::map<std::string, std::string> files() const;
};

// Every file of a folder tree by relative path, with its bytes.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& root);

}  // namespace backup_test
