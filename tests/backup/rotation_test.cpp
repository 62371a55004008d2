// The daily archives' names and the rotation's choice, as a table of cases.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

#include "backup/rotation.h"

namespace {

using backup::archivesToRemove;
using backup::dailyArchiveName;

// Both ends are included, so days(1, 30) gives thirty names. Zero-padded dates make the names sort
// by day, and the expected lists rely on that order.
std::vector<std::string> days(int from, int to) {  // December 2026, from..to
  std::vector<std::string> out;
  for (int d = from; d <= to; ++d) out.push_back(dailyArchiveName({2026, 12, d}));
  return out;
}

TEST(DailyArchiveName, IsTheIsoDayAndReadsBackOnlyForItsOwnForm) {
  EXPECT_EQ(dailyArchiveName({2026, 3, 5}), "videoprokat-2026-03-05.zip");
  EXPECT_EQ(backup::dayOfArchiveName("videoprokat-2026-03-05.zip"), (store::Date{2026, 3, 5}));
  // In turn: a day that does not exist, a before-restore archive, a temporary file, an extension
  // in capitals and an unrelated file.
  for (const char* other : {"videoprokat-2026-02-30.zip", "videoprokat-2026-12-21-143520-before-restore.zip",
                            ".videoprokat-2026-12-21.zip.tmp-1-2-3", "videoprokat-2026-12-21.ZIP", "photo.zip"})
    EXPECT_FALSE(backup::dayOfArchiveName(other)) << other;
}

// The removed list must be given in sorted order, because the test sorts only the actual result.
struct RotationCase {
  const char* what;
  std::vector<std::string> names;
  std::string justWritten;
  std::vector<std::string> removed;
};

void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.what; }

class Rotation : public testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, KeepsTheNewestThirty) {
  const RotationCase& c = GetParam();
  std::vector<std::string> removed = archivesToRemove(c.names, 30, c.justWritten);
  // The order in which archivesToRemove returns names is not part of what is tested.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, c.removed);
}

// The first list is taken by value, so the caller's stays as it was. Nothing is sorted: an
// expected list has to put its November names before the December ones.
std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With thirty kept, 31 December names and 4 from November make 35, so 27 to 30 November and 1
// December go. In the last case 30 December names and one from January make 31; the January one is
// the oldest but was just written, so 2 December goes in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rotation,
    testing::Values(
        RotationCase{"thirty: nothing goes", days(1, 30), dailyArchiveName({2026, 12, 30}), {}},
        RotationCase{"thirty-one: the oldest goes", days(1, 31), dailyArchiveName({2026, 12, 31}), days(1, 1)},
        RotationCase{"thirty-five: the five oldest go, across the turn of the month",
                     with(days(1, 31), {dailyArchiveName({2026, 11, 27}), dailyArchiveName({2026, 11, 28}),
                                        dailyArchiveName({2026, 11, 29}), dailyArchiveName({2026, 11, 30})}),
                     dailyArchiveName({2026, 12, 31}),
                     with({dailyArchiveName({2026, 11, 27}), dailyArchiveName({2026, 11, 28}),
                           dailyArchiveName({2026, 11, 29}), dailyArchiveName({2026, 11, 30})},
                          days(1, 1))},
        RotationCase{"other files are never chosen",
                     with(days(1, 31), {"videoprokat-2026-11-01-090000-before-restore.zip", "photo.zip",
                                        ".videoprokat-2026-12-31.zip.tmp-7-0-1"}),
                     dailyArchiveName({2026, 12, 31}), days(1, 1)},
        // A clock set back: today's archive is older than the others and still stays.
        RotationCase{"the one just written stays", with(days(2, 31), {dailyArchiveName({2026, 1, 1})}),
                     dailyArchiveName({2026, 1, 1}), days(2, 2)}),
    [](const auto& info) {
      // Punctuation is replaced as well as spaces, so "thirty: nothing goes" becomes
      // "thirty__nothing_goes".
      std::string n = info.param.what;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
