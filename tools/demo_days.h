// A few weeks of the demo shop's past working days: a day file for each, with the sign-ins,
// issues, returns, fines, new members and payments of a believable day and its takings on
// line 1, so that the history and the takings window have something to show.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/clock.h"

namespace setup {

inline constexpr int kDemoDays = 35;  // back from yesterday; the shop is closed on Mondays

// Writes the day files of the demo's past days into `programDir` and, unless it is empty,
// `hiddenDir`, hidden, system and archive like the program's own. A day that already has a
// file in a folder keeps it. Answers the files written; on a failure removes them again and
// throws the file error.
std::vector<std::filesystem::path> writeDemoDays(const std::filesystem::path& programDir,
                                                 const std::filesystem::path& hiddenDir,
                                                 const platform::Clock& clock);

}  // namespace setup
