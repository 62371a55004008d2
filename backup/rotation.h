// The names of the daily archives and which of them the rotation removes: the newest 30 stay.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/values/date.h"

namespace backup {

inline constexpr size_t kKeptArchives = 30;

// videoprokat-2026-12-21.zip: one name a day, in the order of the calendar when sorted.
std::string dailyArchiveName(const store::Date& day);
// The day of a daily archive's name; nullopt for any other name (the archive kept before a
// restore, a temporary file, anything of the user's own).
std::optional<store::Date> dayOfArchiveName(std::string_view name);

// The daily archives among `names` to remove so that `keep` of them stay: the one just written
// always, then the newest by their day. Other names are never chosen.
std::vector<std::string> archivesToRemove(const std::vector<std::string>& names, size_t keep,
                                          std::string_view justWritten);

}  // namespace backup
