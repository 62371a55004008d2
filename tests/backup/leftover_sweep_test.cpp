// The shop's leftovers of killed programs and commands, swept at the next start: exactly the
// names a killed writer leaves, and only when their maker is gone.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/leftover_sweep.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backup_test::BackupShop;
using testing_support::readBytes;
using testing_support::writeBytes;

pid_t deadProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

TEST(ShopLeftovers, GoWhenTheirMakerIsGoneAndNothingElseDoes) {
  BackupShop shop;
  const auto shopFiles = shop.files();
  const std::string dead = std::to_string(deadProcess()), alive = std::to_string(getpid());
  const fs::path program = shop.dir.path(), hidden = shop.hiddenDir(), base = shop.base();
  const std::vector<fs::path> swept = {
      program / ".posldate.vip.tmp-41-0-123456",      // the recount date's replacement
      hidden / ".pereschet.vip.tmp-41-3-99",          // the recount's note
      hidden / ".21.12.26.vip.tmp-41-1-5",            // a killed init's or save's day file
      base / ".Rabotniki.DBF.tmp-41-0-7",             // a killed widening's table copy
      base / (".cass.DBF.restore-" + dead),             // a killed restore's copies
      base / (".CASS.MDX.restore-" + dead),
      hidden / (".posldate.vip.restore-" + dead),
  };
  const fs::path elsewhere = shop.dir / "elsewhere.txt";
  writeBytes(elsewhere, "the administrator's");
  const fs::path inUse = hidden / ".posldate.vip.tmp-42-0-1";
  const std::vector<fs::path> kept = {
      base / (".cass.DBF.restore-" + alive),           // a restore running now
      inUse,                                          // written right now (its lock is held)
      program / ".readme.txt.tmp-41-0-1",             // not a shop file's
      program / ".posldate.vip.tmp-draft",            // not our kind of name
      program / "posldate.vip.tmp-41-0-1",
      base / (".notes.DBF.restore-" + dead),
  };
  for (const fs::path& p : swept) writeBytes(p, "left");
  for (const fs::path& p : kept) writeBytes(p, "kept");
  const fs::path link = base / (".client.DBF.restore-" + dead);
  fs::create_symlink(elsewhere, link);
  int fd = ::open(inUse.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);

  EXPECT_EQ(backup::sweepShopLeftovers(shop.places()), int(swept.size()));
  for (const fs::path& p : swept) EXPECT_FALSE(fs::exists(p)) << p;
  for (const fs::path& p : kept) EXPECT_EQ(readBytes(p), "kept") << p;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readBytes(elsewhere), "the administrator's");

  ::close(fd);  // its writer is gone: the next start sweeps it
  EXPECT_EQ(backup::sweepShopLeftovers(shop.places()), 1);
  EXPECT_FALSE(fs::exists(inUse));
  for (const fs::path& p : kept)
    if (p != inUse) fs::remove(p);
  fs::remove(link);
  fs::remove(elsewhere);
  EXPECT_EQ(shop.files(), shopFiles);
}

TEST(ShopLeftovers, AShopNotThereYetIsNoError) {
  testing_support::TempDir dir;
  EXPECT_EQ(backup::sweepShopLeftovers({dir / "none", dir / "nor-this"}), 0);
}

}  // namespace
