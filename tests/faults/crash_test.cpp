// A program killed at any moment while it posts: every post it saw return is in the table
// with its exact values, no record is torn, the header counts whole records, and the table
// opens again for us and for dbfread. Each round continues the table the last kill left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "platform/clock.h"
#include "store/table.h"
#include "tests/peers/dbf_bytes.h"
#include "tests/peers/peer_tools.h"
#include "tests/store/index_file_check.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using peers::Row;
using store::FieldType;

const store::TableDef& crashDef() {
  static const store::TableDef def{"crash.DBF",
                                   {{"KEY", FieldType::Character, 6, 0},
                                    {"NAME", FieldType::Character, 30, 0},
                                    {"SUMMA", FieldType::Numeric, 12, 2},
                                    {"DATA", FieldType::Date, 8, 0},
                                    {"POST", FieldType::Numeric, 8, 0}},
                                   {{"INDKEY", "KEY"}, {"INDSUMMA", "SUMMA"}},
                                   "",
                                   true};
  return def;
}

// The same table keeping its production index file beside it.
const store::TableDef& indexedCrashDef() {
  static const store::TableDef def = [] {
    store::TableDef d = crashDef();
    d.productionIndex = true;
    return d;
  }();
  return def;
}

std::string key(size_t slot) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "K%05zu", slot);
  return buf;
}

// The values post number `post` writes into record `slot`, as the peers print them; every
// field carries the post number, so a record mixing two posts shows.
Row valuesOf(size_t slot, int post) {
  char summa[32];
  std::snprintf(summa, sizeof summa, "%s%d.%02d", post % 2 ? "-" : "", post * 3, (post * 7) % 100);
  store::Date d = store::Date{2024, 1, 1}.addDays(post);
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", d.year, d.month, d.day);
  std::string s = summa;
  while (s.back() == '0') s.pop_back();  // the shortest form the peers print
  if (s.back() == '.') s.pop_back();
  if (s == "0" || s == "-0") s = "0";
  return {{"KEY", key(slot)}, {"NAME", "Запись №" + std::to_string(post)}, {"SUMMA", s}, {"DATA", iso},
          {"POST", std::to_string(post)}};
}

// The child's posts replayed: which post last wrote each record.
struct Simulation {
  std::vector<int> lastPost;  // by record
  int posts = 0;              // posts done

  struct Step {
    bool append;
    size_t slot;
  };
  Step next() const {
    const int i = posts;
    if (lastPost.size() < 3 || i % 3 == 0) return {true, lastPost.size()};
    return {false, size_t(i * 7) % lastPost.size()};
  }
  void advance() {
    Step s = next();
    if (s.append)
      lastPost.push_back(posts);
    else
      lastPost[s.slot] = posts;
    ++posts;
  }
  std::vector<Row> rows() const {
    std::vector<Row> out;
    for (size_t slot = 0; slot < lastPost.size(); ++slot) out.push_back(valuesOf(slot, lastPost[slot]));
    return out;
  }
};

std::vector<Row> shopRows(const std::vector<Row>& rows) {
  std::vector<Row> out;
  for (const Row& r : rows) out.push_back(peers::shopRow(r, crashDef().fields));
  return out;
}

// The child: posts forever from where the table stands, reporting each post that returned,
// resting `pause` microseconds after each.
[[noreturn]] void postUntilKilled(const fs::path& dir, Simulation sim, int reportFd, useconds_t pause = 0,
                                  const store::TableDef& def = crashDef()) {
  try {
    platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
    store::Table t(def, dir, clock);
    t.open();
    for (;;) {
      Simulation::Step step = sim.next();
      if (step.append) {
        t.append();
      } else {
        if (!t.locate("KEY", key(step.slot))) throw std::runtime_error("record " + key(step.slot) + " lost");
        t.edit();
      }
      for (auto& [name, text] : peers::shopRow(valuesOf(step.slot, sim.posts), crashDef().fields))
        t.setText(name, text);
      t.post();
      sim.advance();
      if (write(reportFd, &sim.posts, sizeof sim.posts) != sizeof sim.posts) _exit(4);
      if (pause) usleep(pause);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "child failed: %s\n", e.what());
    _exit(3);
  }
}

TEST(KilledWhilePosting, KeepsEveryReportedPostWholeAndNothingTorn) {
  testing_support::TempDir dir;
  store::DbfFile::create(dir / "crash.DBF", crashDef().fields, store::Date{2024, 3, 15});
  platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  Simulation sim;  // the table as the last round left it
  for (int killAfter : {1, 2, 3, 5, 8, 13, 21, 34, 55}) {
    SCOPED_TRACE("kill after " + std::to_string(killAfter) + " posts of this round, from post " +
                 std::to_string(sim.posts));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      postUntilKilled(dir.path(), sim, fds[1]);
    }
    close(fds[1]);
    int reported = sim.posts;
    while (reported < sim.posts + killAfter) {
      int n = 0;
      if (read(fds[0], &n, sizeof n) != sizeof n) break;
      reported = n;
    }
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 3000)(random)));  // into some post
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int n = 0; read(fds[0], &n, sizeof n) == sizeof n;) reported = n;
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself";
    ASSERT_GE(reported, sim.posts + killAfter);

    const std::string bytes = testing_support::readBytes(dir / "crash.DBF");
    const fixture::FileShape shape = fixture::shapeOf(bytes);
    EXPECT_TRUE(shape.wholeRecords) << "the header counts records the file does not hold";

    store::Table t(crashDef(), dir.path(), clock);
    ASSERT_NO_THROW(t.open());
    const std::vector<Row> found = peers::tableRows(t);
    t.close();
    EXPECT_EQ(shape.count, found.size());

    // The table must be the one after some number of posts, at least all those reported.
    Simulation atReport = sim;
    while (atReport.posts < reported) atReport.advance();
    Simulation match = atReport;
    bool matched = false;
    for (int extra = 0; extra < 1000 && !matched; ++extra) {
      if (shopRows(match.rows()) == found) {
        matched = true;
        break;
      }
      match.advance();
    }
    ASSERT_TRUE(matched) << "the table is no state the posts went through; after the " << reported
                         << " reported posts it should be\n"
                         << testing::PrintToString(shopRows(atReport.rows())) << "\nbut it is\n"
                         << testing::PrintToString(found);

    // dbfread reads up to the end mark, not the count: it may also see the append the kill cut
    // short, whole, but nothing else.
    auto view = peers::readWithPeer(peers::Reader::Dbfread, dir / "crash.DBF");
    ASSERT_TRUE(view);
    Simulation oneMore = match;
    oneMore.advance();
    EXPECT_TRUE(view->live == match.rows() || view->live == oneMore.rows())
        << "dbfread sees\n" << testing::PrintToString(view->live);
    sim = match;
  }
}

// Byte 28 tells other dBASE programs to trust the index file: a kill in the middle of a post
// may leave the index torn, but never behind a set byte 28.
TEST(KilledWhilePosting, NeverLeavesByte28SetOverATornIndex) {
  testing_support::TempDir dir;
  store::DbfFile::create(dir / "crash.DBF", crashDef().fields, store::Date{2024, 3, 15});
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  Simulation sim;
  int claimed = 0;
  for (int round = 0; round < 40; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      postUntilKilled(dir.path(), sim, fds[1], 300, indexedCrashDef());  // at rest between posts some of the time
    }
    close(fds[1]);
    for (int n = 0, seen = 0; seen < 2 && read(fds[0], &n, sizeof n) == sizeof n; ++seen) {
    }
    usleep(useconds_t(std::uniform_int_distribution<int>(0, 1500)(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int n = 0; read(fds[0], &n, sizeof n) == sizeof n;) {
    }
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself";

    const std::string bytes = testing_support::readBytes(dir / "crash.DBF");
    if (bytes.size() > 28 && bytes[28] != 0) {
      ++claimed;
      EXPECT_EQ(testing_support::indexProblems(dir.path(), indexedCrashDef()), std::vector<std::string>{})
          << "byte 28 is set over an index that does not fit the table (round " << round << ")";
    }
    // The next round goes on from the table as it stands.
    platform::SettableClock clock{{2024, 3, 15, 10, 30, 0, 0}};
    store::Table t(indexedCrashDef(), dir.path(), clock);
    t.open();
    const std::vector<Row> found = peers::tableRows(t);
    t.close();
    for (int extra = 0; extra < 1000 && shopRows(sim.rows()) != found; ++extra) sim.advance();
    ASSERT_EQ(shopRows(sim.rows()), found) << "the table is no state the posts went through";
  }
  EXPECT_GT(claimed, 0) << "no kill left the index claimed: the trials proved nothing";
}

}  // namespace
