// Power cuts while the daily archive is written and while a restore puts an archive back:
// each state the disk may hold (see platform/crash_states.h) leaves the shop's files as they
// were, or wholly as the archive has them, or else the archive of the state before the
// restore in place to go back to; every archive under its own name is a whole zip.
#include <gtest/gtest.h>

#include "backup/daily_backup.h"
#include "backup/restore.h"
#include "platform/crash_states.h"
#include "store/record_store.h"
#include "tests/backup/backup_fixture.h"
#include "tests/peers/peer_tools.h"

namespace backup_test {
namespace {

namespace fs = std::filesystem;
using platform::crash::CrashState;
using platform::crash::Recorder;

const store::Date kToday{2026, 12, 21};

std::map<std::string, std::string> shopFilesAt(const fs::path& root) {
  std::map<std::string, std::string> files = filesUnder(root);
  for (auto it = files.begin(); it != files.end();)
    it = it->first.rfind("Backup/", 0) == 0 ? files.erase(it) : std::next(it);
  return files;
}

// The archives under their own names (not a temporary file being written).
std::vector<fs::path> archivesIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.front() != '.' && e.path().extension() == ".zip") out.push_back(e.path());
  }
  return out;
}

bool wholeZip(const fs::path& file) {
  return peers::runCommand("python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                           peers::shellQuote(file.string()))
             .status == 0;
}

TEST(PowerCut, TheDailyArchiveIsWholeUnderItsNameAndTheShopUntouched) {
  BackupShop shop;
  const auto before = shopFilesAt(shop.dir.path());
  Recorder recorder(shop.dir.path());
  const backup::WrittenArchive written = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday);
  recorder.stop();
  const std::string name = written.path.filename().string();

  testing_support::TempDir scratch;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    EXPECT_EQ(shopFilesAt(root), before) << state.describe();
    for (const fs::path& archive : archivesIn(root / "Backup")) EXPECT_TRUE(wholeZip(archive)) << archive << ": " << state.describe();
    if (state.afterReturn()) {
      EXPECT_TRUE(fs::exists(root / "Backup" / name)) << state.describe();
    }
  });
  std::printf("[ crash states ] the daily archive: %zu states of %zu changes\n", states, recorder.recorded());
  EXPECT_GT(states, 2u);
}

TEST(PowerCut, ARestoreLeavesTheShopBeforeOrAfterOrTheArchiveToGoBackTo) {
  BackupShop shop;
  const fs::path archive = backup::writeDailyArchive(shop.places(), shop.backupDir(), kToday).path;
  {
    store::RecordStore s(shop.base(), shop.clock);
    store::Table& c = s.clients();
    c.open();
    c.first();
    c.edit();
    c.setText("BALANS", "777");
    c.post();
  }
  const auto before = shopFilesAt(shop.dir.path());
  Recorder recorder(shop.dir.path());
  backup::restoreShop(shop.places(), archive, shop.clock);
  recorder.stop();
  const auto after = shopFilesAt(shop.dir.path());
  ASSERT_NE(before, after);

  testing_support::TempDir scratch;
  const size_t states = recorder.replay(scratch.path(), [&](const fs::path& root, const CrashState& state) {
    const auto files = shopFilesAt(root);
    if (state.afterReturn()) {
      EXPECT_EQ(files, after) << state.describe();
    }
    if (files != before && files != after) {
      // Part of the archive is in place: the shop as it was must be there to go back to.
      bool kept = false;
      for (const fs::path& a : archivesIn(root / "Backup"))
        kept = kept || (a.filename().string().find("before-restore") != std::string::npos && wholeZip(a));
      EXPECT_TRUE(kept) << state.describe();
    }
    store::RecordStore s(root / "Base", shop.clock);
    EXPECT_NO_THROW(s.openAll()) << state.describe();
  });
  std::printf("[ crash states ] a restore: %zu states of %zu changes\n", states, recorder.recorded());
  EXPECT_GT(states, 2u);
}

}  // namespace
}  // namespace backup_test
