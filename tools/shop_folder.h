// Creating a new shop folder: Base/ with the three empty tables, the first employees and the
// recount date, written beside the program and in the hidden folder of drive C:.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tools/password_input.h"

namespace setup {

struct NewEmployee {
  std::string name;
  SecretText password;  // to be shown to the administrator once, then forgotten
};

struct NewShop {
  std::vector<NewEmployee> employees;
  // The hidden folder already held a recount date (of a shop already on this computer): it
  // was kept, since replacing it would skip that shop's overdue charges. Empty otherwise.
  std::string keptHiddenRecountDate;
};

// Creates the shop in `dir` (which may exist): Base/ with its tables, the administrator (and
// with `demo` a cashier and a filled demo shop), posldate.vip in `dir` and in the hidden day
// folder under `driveC`. Refuses (SetupError, nothing touched) a folder that already holds
// Base/ or posldate.vip in any letter case. The shop is made in a staging folder and moved
// into place whole at the end (tools/shop_staging.h), so a killed run leaves no half shop; the
// staging folder a killed run left is swept first. On a failure midway it removes what it
// made, the folders it created included. Answers the employees made, with their generated
// passwords. A recount date already in the hidden folder is left as it is. `afterStep`, when
// given, is called after each step of the making and of the move: the fault tests end the
// process there.
NewShop initShop(const std::filesystem::path& dir, const std::filesystem::path& driveC, bool demo,
                 const platform::Clock& clock, const std::function<void()>& afterStep = {});

// Today's date as the recount date, hidden, system and archive: the form both copies take.
void writeRecountDate(const std::filesystem::path& file, const platform::Clock& clock);

}  // namespace setup
