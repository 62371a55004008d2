// Telling the shop's own leftovers by their names, and their makers dead by lock and process.
#include "backup/leftover_sweep.h"

#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "backup/shop_files.h"
#include "journal/recount_date.h"
#include "journal/recount_mark.h"
#include "platform/files.h"
#include "platform/leftovers.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "DIGITS-DIGITS-DIGITS" after ".tmp-": the maker's process, a counter and a random number.
bool isTempSuffix(std::string_view s) {
  size_t a = s.find('-');
  if (a == std::string_view::npos) return false;
  size_t b = s.find('-', a + 1);
  return b != std::string_view::npos && digits(s.substr(0, a)) && digits(s.substr(a + 1, b - a - 1)) &&
         digits(s.substr(b + 1));
}

bool processRuns(std::string_view pid) {
  if (pid.size() > 9) return true;  // no such process number: leave it be
  pid_t n = pid_t(std::stol(std::string(pid)));
  if (n <= 0) return true;
  return ::kill(n, 0) == 0 || errno == EPERM;
}

// The file a leftover was to replace and how it is told dead, or false for any other name.
struct Leftover {
  std::string target;
  bool restoreCopy = false;
  std::string pid;  // of a restore copy
};

bool parseLeftover(std::string_view name, Leftover& out) {
  if (name.size() < 2 || name[0] != '.') return false;
  if (size_t at = name.rfind(".tmp-"); at != std::string_view::npos && at > 1 && isTempSuffix(name.substr(at + 5))) {
    out = {std::string(name.substr(1, at - 1)), false, {}};
    return true;
  }
  if (size_t at = name.rfind(".restore-"); at != std::string_view::npos && at > 1 && digits(name.substr(at + 9))) {
    out = {std::string(name.substr(1, at - 1)), true, std::string(name.substr(at + 9))};
    return true;
  }
  return false;
}

int sweepFolder(const fs::path& dir, bool (*ours)(std::string_view target)) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    Leftover l;
    if (!parseLeftover(name, l) || !ours(l.target)) continue;
    if (l.restoreCopy && processRuns(l.pid)) continue;
    if (platform::removeLeftover(it->path(), platform::LeftoverKind::File)) ++removed;
  }
  return removed;
}

bool isTextTarget(std::string_view target) {
  return sameNameNoCase(target, journal::kRecountDateFile) || sameNameNoCase(target, journal::kRecountMarkFile) ||
         isDayFileName(target);
}

// A table of the shop or its index file (CASS.MDX), in any case.
bool isBaseTarget(std::string_view target) {
  for (const std::string& table : tableFileNames()) {
    if (sameNameNoCase(target, table)) return true;
    if (sameNameNoCase(target, table.substr(0, table.rfind('.')) + ".MDX")) return true;
  }
  return false;
}

}  // namespace

int sweepShopLeftovers(const journal::Places& places) noexcept {
  try {
    int removed = sweepFolder(places.programDir, isTextTarget) + sweepFolder(places.hiddenDir, isTextTarget);
    fs::path base = platform::findNoCase(places.programDir, "Base");
    if (!base.empty()) removed += sweepFolder(base, isBaseTarget);
    return removed;
  } catch (...) {
    return 0;
  }
}

}  // namespace backup
