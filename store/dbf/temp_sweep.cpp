// Sweeping a table's leftovers. Only a holder of the table's exclusive lock sweeps, so no
// other program has the table open to be packing it or writing its index; the in-use lock of
// each temporary file guards the rest (a writer whose lock is on a file since replaced). The
// pack file's name is the pack's own: the pack itself writes over any file of that name.
#include "store/dbf/temp_sweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/leftovers.h"

namespace store {
namespace {

namespace fs = std::filesystem;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// "DIGITS-DIGITS-DIGITS": the process, a counter and a random number.
bool isTempSuffix(std::string_view s) {
  int groups = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != '-') return false;
    ++i;
    if (i == s.size()) return false;
  }
  return groups == 3;
}

// ".CASS.MDX.tmp-…" of the index file CASS.MDX, in whatever case the index file's name has.
bool isIndexTemp(std::string_view name, std::string_view indexName) {
  constexpr std::string_view kTmp = ".tmp-";
  if (name.size() <= 1 + indexName.size() + kTmp.size() || name[0] != '.') return false;
  return equalNoCase(name.substr(1, indexName.size()), indexName) &&
         name.substr(1 + indexName.size(), kTmp.size()) == kTmp &&
         isTempSuffix(name.substr(1 + indexName.size() + kTmp.size()));
}

}  // namespace

void sweepTableLeftovers(const fs::path& table, int lockedFd) noexcept {
  try {
    struct stat held {}, named {};
    if (::fstat(lockedFd, &held) != 0 || ::stat(table.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino)
      return;
    const std::string packName = table.filename().string() + ".pack";
    const std::string indexName = table.stem().string() + ".MDX";
    const fs::path dir = table.has_parent_path() ? table.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name == packName) {
        platform::removeLeftover(it->path(), platform::LeftoverKind::File);
      } else if (isIndexTemp(name, indexName)) {
        platform::removeLeftover(it->path(), platform::LeftoverKind::File);
      }
    }
  } catch (...) {
    // Left for the next opening.
  }
}

}  // namespace store
