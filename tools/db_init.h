// A new shop in a PostgreSQL database: made as a shop folder out of sight, then copied in.
#pragma once

#include <string>

#include "platform/clock.h"
#include "tools/shop_folder.h"

namespace setup {

// The tables, the administrator (with `demo` a cashier and the demo shop with its past days)
// and today's recount date, in one transaction. Refuses (SetupError) a database that already
// holds a shop. Answers the employees made, with their generated passwords.
NewShop initDatabaseShop(const std::string& uri, bool demo, const platform::Clock& clock);

}  // namespace setup
