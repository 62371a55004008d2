// The daily archive in its folder: the rotation there, and a backup killed at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "backup/daily_backup.h"
#include "backup/rotation.h"
#include "backup/zip_archive.h"
#include "store/dbf/dbf_file.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backup_test::BackupShop;
using testing_support::readBytes;
using testing_support::writeBytes;

TEST(DailyArchive, TheFolderKeepsTheNewestThirtyAndWhatIsNotADailyArchive) {
  BackupShop shop;
  fs::create_directories(shop.backupDir());
  store::Date first{2026, 11, 16};
  for (int i = 0; i < 35; ++i) writeBytes(shop.backupDir() / backup::dailyArchiveName(first.addDays(i)), "old");
  writeBytes(shop.backupDir() / "videoprokat-2026-01-05-120000-before-restore.zip", "kept");
  writeBytes(shop.backupDir() / "notes.txt", "the administrator's");

  backup::WrittenArchive w = backup::writeDailyArchive(shop.places(), shop.backupDir(), {2026, 12, 21});
  EXPECT_EQ(w.path, shop.backupDir() / "videoprokat-2026-12-21.zip");
  EXPECT_EQ(w.removed.size(), 6u);  // 35 + today's = 36
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(shop.backupDir())) names.insert(e.path().filename().string());
  EXPECT_EQ(names.size(), 32u);
  EXPECT_FALSE(names.count(backup::dailyArchiveName(first.addDays(5))));
  EXPECT_TRUE(names.count(backup::dailyArchiveName(first.addDays(6))));
  EXPECT_TRUE(names.count("videoprokat-2026-01-05-120000-before-restore.zip"));
  EXPECT_TRUE(names.count("notes.txt"));
  EXPECT_EQ(backup::readArchive(readBytes(w.path), "today").files.size(), 12u);
}

bool hasLeftover(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// The child: a backup of each day from `from` on, reporting each that returned.
[[noreturn]] void backUpUntilKilled(const journal::Places& places, const fs::path& folder, store::Date from,
                                    int reportFd) {
  try {
    for (int i = 0;; ++i) {
      backup::writeDailyArchive(places, folder, from.addDays(i));
      if (write(reportFd, &i, sizeof i) != sizeof i) _exit(4);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child failed: %s\n", e.what());
    _exit(3);
  }
}

TEST(DailyArchive, KilledAtAnyMomentLeavesTheArchivesBeforeAndTheShopUntouched) {
  BackupShop shop;
  {
    // Enough cassettes for an archive that takes a while to write and sync.
    auto cass = store::DbfFile::open(shop.base() / "cass.DBF", store::DbfFile::Mode::Exclusive);
    std::mt19937 noise(1);
    for (int i = 0; i < 5000; ++i) {
      std::string record = cass->blankRecord();
      for (size_t k = 1; k < 30; ++k) record[k] = char('0' + noise() % 10);  // the code and title: little to squeeze
      cass->appendRecord(record, {2026, 12, 21});
    }
    cass->sync();
  }
  const auto shopFiles = shop.files();
  const backup::Snapshot expected = backup::takeSnapshot(shop.places());
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  store::Date day{2026, 1, 1};
  std::map<std::string, std::string> finished;  // the archives there were before each kill
  for (int round = 0; round < 8; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      backUpUntilKilled(shop.places(), shop.backupDir(), day, fds[1]);
    }
    close(fds[1]);
    int done = -1;
    if (round % 2 == 0) {
      usleep(useconds_t(std::uniform_int_distribution<int>(0, 40000)(random)));  // anywhere in the first
    } else {
      // After one archive is whole, the next is killed as soon as its temporary file shows:
      // while it is written, synced or renamed.
      if (read(fds[0], &done, sizeof done) != sizeof done) done = -1;
      for (int polls = 0; polls < 200000 && !hasLeftover(shop.backupDir()); ++polls) usleep(50);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int n = 0; read(fds[0], &n, sizeof n) == sizeof n;) done = n;
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the backup child stopped by itself";

    // Every archive under an archive's name is whole and holds the shop; the ones there were
    // before this round are unchanged, and each the child reported is there.
    // (Only the rotation removes one, and only with thirty newer ones there.)
    // A kill before the child made the backup folder leaves no folder: no archives yet.
    int daily = 0;
    std::error_code noFolder;
    for (const auto& e : fs::directory_iterator(shop.backupDir(), noFolder)) {
      std::string name = e.path().filename().string();
      if (!backup::dayOfArchiveName(name)) continue;
      ++daily;
      std::string bytes = readBytes(e.path());
      EXPECT_EQ(backup::readArchive(bytes, name).files, expected.files) << name;
      if (finished.count(name)) {
        EXPECT_EQ(bytes, finished[name]) << name << " changed";
      }
      finished[name] = bytes;
    }
    ASSERT_TRUE(!noFolder || noFolder == std::errc::no_such_file_or_directory) << noFolder.message();
    for (auto it = finished.begin(); it != finished.end();) {
      bool there = fs::exists(shop.backupDir() / it->first);
      if (!there) {
        EXPECT_GE(daily, 30) << it->first << " is gone";
      }
      it = there ? std::next(it) : finished.erase(it);
    }
    for (int i = 0; i <= done; ++i)
      EXPECT_TRUE(finished.count(backup::dailyArchiveName(day.addDays(i))) || daily >= 30);
    EXPECT_EQ(shop.files(), shopFiles) << "the backup changed the shop";
    day = day.addDays(done + 2);
  }
  // The next backup clears what the kills left behind.
  backup::writeDailyArchive(shop.places(), shop.backupDir(), day);
  for (const auto& e : fs::directory_iterator(shop.backupDir()))
    EXPECT_TRUE(backup::dayOfArchiveName(e.path().filename().string())) << e.path() << " left behind";
}

}  // namespace
