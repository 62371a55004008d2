// How many appends are lost when our table is shared with a program that takes no lock at all
// (it writes a record at the end and then the count, as a plain dBASE writer does): a forked
// writer and our store append side by side, each GAP milliseconds apart, and the records
// each of them counted as written are looked for in the table at the end.
// Usage: unlocked-writer-loss [GAP_MS COUNT]...   (default: 1 2000, 10 1000, 100 200)
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "store/store_error.h"
#include "store/table.h"

namespace {

namespace fs = std::filesystem;
using store::FieldType;

const store::TableDef& sharedDef() {
  static const store::TableDef def{"shared.DBF", {{"KEY", FieldType::Character, 8, 0}, {"NAME", FieldType::Character, 20, 0}},
                                   {}, "", false};
  return def;
}

uint32_t le32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}

// The other program: reads the count, writes its record after the last one, then the count.
int plainWriter(const fs::path& table, int count, int gapMs) {
  int fd = ::open(table.c_str(), O_RDWR);
  if (fd < 0) return 1;
  for (int i = 1; i <= count; ++i) {
    char h[12];
    if (::pread(fd, h, sizeof h, 0) != ssize_t(sizeof h)) return 1;
    const uint32_t n = le32(h + 4);
    const size_t headerLength = uint8_t(h[8]) | size_t(uint8_t(h[9])) << 8;
    const size_t recordLength = uint8_t(h[10]) | size_t(uint8_t(h[11])) << 8;
    std::string record(recordLength, ' ');
    const std::string key = "P" + std::to_string(i);
    record.replace(1, key.size(), key);
    record.push_back('\x1A');
    (void)!::pwrite(fd, record.data(), record.size(), off_t(headerLength + n * recordLength));
    const uint32_t more = n + 1;
    char c[4] = {char(more), char(more >> 8), char(more >> 16), char(more >> 24)};
    (void)!::pwrite(fd, c, 4, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  ::close(fd);
  return 0;
}

void measure(int gapMs, int count) {
  const fs::path dir = fs::temp_directory_path() / ("vp-unlocked-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  platform::SettableClock clock(platform::DateTime{2026, 12, 21, 10, 0, 0, 0});
  store::createTable(sharedDef(), dir, store::Date{2026, 12, 21});
  store::Table t(sharedDef(), dir, clock);
  t.open();
  pid_t child = ::fork();
  if (child == 0) std::_Exit(plainWriter(dir / "shared.DBF", count, gapMs));
  int refused = 0;
  for (int i = 1; i <= count; ++i) {
    t.append();
    for (int attempt = 0;; ++attempt) {
      try {
        t.setText("KEY", "O" + std::to_string(i));
        t.post();
        break;
      } catch (const store::StoreError&) {
        ++refused;  // refused and tried again, as the cashier would
        if (attempt > 1000) throw;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  t.close();
  store::Table check(sharedDef(), dir, clock);
  check.open();
  std::set<std::string> keys;
  for (check.first(); !check.eof(); check.next()) keys.insert(check.text("KEY"));
  int lostOurs = 0, lostTheirs = 0;
  for (int i = 1; i <= count; ++i) {
    lostOurs += keys.count("O" + std::to_string(i)) ? 0 : 1;
    lostTheirs += keys.count("P" + std::to_string(i)) ? 0 : 1;
  }
  std::printf("%4d ms apart: %d appends each; lost %d of ours, %d of the other's (%.1f%% of %d); %d posts refused "
              "and repeated\n",
              gapMs, count, lostOurs, lostTheirs, 100.0 * (lostOurs + lostTheirs) / (2 * count), 2 * count, refused);
  check.close();
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<int, int>> runs;
  for (int i = 1; i + 1 < argc; i += 2) runs.push_back({std::atoi(argv[i]), std::atoi(argv[i + 1])});
  if (runs.empty()) runs = {{1, 2000}, {10, 1000}, {100, 200}};
  for (auto [gap, count] : runs) measure(gap, count);
  return 0;
}
