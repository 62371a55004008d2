// A snapshot taken while another program posts holds the shop as it stood at one moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>


#include "backup/backup_error.h"
#include "backup/shop_files.h"
#include "backup/snapshot.h"
#include "backup/zip_archive.h"
#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/backup/backup_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using backup_test::BackupShop;

// Thousands of blank cassettes, so that reading the table takes long enough for posts to land
// in the middle of it.
void padCassettes(const fs::path& base, int records) {
  auto file = store::DbfFile::open(base / "cass.DBF", store::DbfFile::Mode::Exclusive);
  for (int i = 0; i < records; ++i) file->appendRecord(file->blankRecord(), {2026, 12, 21});
  file->sync();
}

// The child: at each byte from the parent it posts round n — BRALI of the first cassette,
// then of the last, then KASSNAKOP of the first client, each a post of its own — and answers n.
[[noreturn]] void postRoundsOnRequest(const fs::path& base, int requests, int answers) {
  try {
    platform::SettableClock clock{{2026, 12, 21, 10, 30, 0, 0}};
    store::Table cass(store::cassetteTableDef(), base, clock);
    store::Table clients(store::clientTableDef(), base, clock);
    cass.setOrder("");
    cass.open();
    clients.open();
    char request = 0;
    for (int n = 1; read(requests, &request, 1) == 1; ++n) {
      cass.first();
      cass.edit();
      cass.setInteger("BRALI", n);
      cass.post();
      cass.last();
      cass.edit();
      cass.setInteger("BRALI", n);
      cass.post();
      clients.first();
      clients.edit();
      clients.setInteger("KASSNAKOP", n);
      clients.post();
      if (write(answers, &n, sizeof n) != sizeof n) _exit(4);
    }
    _exit(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child failed: %s\n", e.what());
    _exit(3);
  }
}

// Kills the child when the test ends, however it ends.
struct Child {
  pid_t pid;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// A number field of a record of a table in the snapshot, read from the file's bytes: the
// counters are all the test needs, and the store would rebuild the indexes first.
int64_t numberIn(const backup::Snapshot& snapshot, const std::string& table, bool lastRecord, const char* field) {
  testing_support::TempDir copy;
  testing_support::writeBytes(copy / table, snapshot.find("Base/" + table)->bytes);
  auto file = store::DbfFile::open(copy / table, store::DbfFile::Mode::Shared);
  std::string bytes(file->fieldBytes(lastRecord ? file->recordCount() - 1 : 0, file->fieldIndex(field)));
  return bytes.find_first_not_of(' ') == std::string::npos ? 0 : std::stoll(bytes);  // blank before the first round
}

struct Counters {
  int64_t first = 0, last = 0, client = 0;
};

Counters countersOf(const backup::Snapshot& snapshot) {
  return {numberIn(snapshot, "cass.DBF", false, "BRALI"), numberIn(snapshot, "cass.DBF", true, "BRALI"),
          numberIn(snapshot, "client.DBF", false, "KASSNAKOP")};
}

// The other program posts a round in the middle of a snapshot, at every point of it in turn:
// between any two files of either pass, and, racing, during the reading of a file.
TEST(Snapshot, TakenWhilePostsRunHoldsOneMomentOfTheShop) {
  BackupShop shop;
  padCassettes(shop.base(), 1000);
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    postRoundsOnRequest(shop.base(), toChild[0], fromChild[1]);
  }
  Child child{pid};
  close(toChild[0]);
  close(fromChild[1]);
  int rounds = 0;
  auto postARound = [&](bool wait) {
    char go = 1;
    ASSERT_EQ(write(toChild[1], &go, 1), 1);
    if (wait) {
      ASSERT_EQ(read(fromChild[0], &rounds, sizeof rounds), ssize_t(sizeof rounds));
    }
  };

  const int steps = 2 * int(backup::listShopFiles(shop.places()).size());
  for (int at = 1; at < steps; ++at) {
    for (bool wait : {true, false}) {
      SCOPED_TRACE("a round after step " + std::to_string(at) + (wait ? "" : ", racing the next read"));
      bool posted = false;
      backup::Snapshot snapshot = backup::takeSnapshot(shop.places(), {}, [&](int done, int) {
        if (done == at && !posted) {
          posted = true;
          postARound(wait);
        }
      });
      Counters c = countersOf(snapshot);
      // The posts go first, last, client: any moment has them equal or one round apart in that order.
      EXPECT_TRUE(c.first >= c.last && c.last >= c.client && c.first - c.client <= 1)
          << "a mixed state: first " << c.first << ", last " << c.last << ", client " << c.client;
      if (wait) {
        // The round fell between two reads: the shop before it or after it, whole.
        EXPECT_TRUE(c.first == c.client && c.last == c.client && (c.client == rounds || c.client == rounds - 1))
            << "round " << rounds << ", but first " << c.first << ", last " << c.last << ", client " << c.client;
      } else {
        ASSERT_EQ(read(fromChild[0], &rounds, sizeof rounds), ssize_t(sizeof rounds));
      }
    }
  }
  close(toChild[1]);
  int status = 0;
  child.pid = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the posting child failed";
}

TEST(Snapshot, HoldsTheShopsFilesAndNothingElse) {
  BackupShop shop;
  backup::Snapshot snapshot = backup::takeSnapshot(shop.places());
  std::vector<std::string> names;
  for (const backup::SnapshotFile& f : snapshot.files) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Base/cass.DBF", "Base/CASS.MDX", "Base/client.DBF", "Base/CLIENT.MDX",
                                             "Base/Rabotniki.DBF", "Base/RABOTNIKI.MDX", "20.12.26.vip",
                                             "21.12.26.vip", "posldate.vip", "hidden/20.12.26.vip",
                                             "hidden/21.12.26.vip", "hidden/posldate.vip"}));
  EXPECT_EQ(snapshot.find("hidden/20.12.26.vip")->bytes, testing_support::readBytes(shop.hiddenDir() / "20.12.26.vip"));
}

TEST(Snapshot, RefusesAShopWithoutItsTables) {
  BackupShop shop;
  fs::remove(shop.base() / "client.DBF");
  try {
    backup::takeSnapshot(shop.places());
    FAIL() << "a shop without client.DBF was backed up";
  } catch (const backup::BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("client.DBF"), std::string::npos) << e.what();
  }
}

TEST(Snapshot, WaitsOutAnExclusiveUserAndGivesUpWithAMessage) {
  BackupShop shop;
  auto held = store::DbfFile::open(shop.base() / "Rabotniki.DBF", store::DbfFile::Mode::Exclusive);
  try {
    backup::takeSnapshot(shop.places(), {.attempts = 3});
    FAIL() << "a snapshot was taken while the employees table was held exclusively";
  } catch (const backup::BackupError& e) {
    EXPECT_NE(std::string(e.what()).find("Повторите позже"), std::string::npos) << e.what();
  }
  held.reset();
  EXPECT_NO_THROW(backup::takeSnapshot(shop.places(), {.attempts = 3}));
}

}  // namespace
