// Daily archive names and the rotation, as plain functions.
#include "backup/rotation.h"

#include <algorithm>
#include <cstdio>

namespace backup {

namespace {
// Turns a day into a daily archive name and back, and chooses which daily archives are surplus.
// Selection relies on the strict parser: a name that dayOfArchiveName does not accept never
// becomes a candidate. Nothing here touches the disk; the caller passes in the names and does the
// deleting.
constexpr std::string_view kPrefix = "videoprokat-";
constexpr std::string_view kSuffix = ".zip";
}  // namespace

std::string dailyArchiveName(const store::Date& day) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", day.year, day.month, day.day);
  return std::string(kPrefix) + buf + std::string(kSuffix);
}

std::optional<store::Date> dayOfArchiveName(std::string_view name) {
  // The exact length, 12 + 10 + 4 = 26 characters, is checked first, so the fixed positions read
  // below exist and names with extra text, such as the before-restore archives, drop out.
  if (name.size() != kPrefix.size() + 10 + kSuffix.size() || name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return std::nullopt;
  std::string_view d = name.substr(kPrefix.size(), 10);
  // Gives -1 at the first character that is not a digit.
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (d[i] < '0' || d[i] > '9') return -1;
      v = v * 10 + (d[i] - '0');
    }
    return v;
  };
  if (d[4] != '-' || d[7] != '-') return std::nullopt;
  int y = number(0, 4), m = number(5, 2), day = number(8, 2);
  if (y < 0 || m < 0 || day < 0 || !store::Date::isValid(y, m, day)) return std::nullopt;
  return store::Date{y, m, day};
}

std::vector<std::string> archivesToRemove(const std::vector<std::string>& names, size_t keep,
                                          std::string_view justWritten) {
  std::vector<std::pair<store::Date, std::string>> daily;
  for (const std::string& n : names)
    if (n != justWritten)
      if (auto day = dayOfArchiveName(n)) daily.emplace_back(*day, n);
  std::sort(daily.begin(), daily.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  size_t others = keep > 0 ? keep - 1 : 0;  // the one just written takes a place
  // With keep 30 and a daily archive just written, 29 others stay, so of 31 others the two oldest
  // are returned. If the written name is empty or not a daily one, it takes no place and all 30 go
  // to the others.
  if (justWritten.empty() || !dayOfArchiveName(justWritten)) others = keep;
  std::vector<std::string> out;
  for (size_t i = others; i < daily.size(); ++i) out.push_back(daily[i].second);
  return out;
}

}  // namespace backup
