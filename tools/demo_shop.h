// A believable shop to try the program in: a few hundred cassettes on their shelves, some out
// to members and some against deposits, and a hundred members with their accounts.
#pragma once

#include <filesystem>

#include "platform/clock.h"

namespace setup {

inline constexpr int kDemoCassettes = 300;
inline constexpr int kDemoMembers = 100;
// The cashier added beside the administrator.
inline constexpr const char* kDemoCashier = "Смирнова Ольга";

// Fills the empty cassette and client tables of `baseDir`. The data come from a fixed seed,
// so every demo shop is the same apart from its dates, which are counted back from today.
void fillDemoShop(const std::filesystem::path& baseDir, const platform::Clock& clock);

}  // namespace setup
