// The shop of a test fixture's program folder moved into a fresh database, and the folder
// made a counter of it: its videoprokat.conf names the database and the counter.
#pragma once

#include <string>

#include "tests/pg/fresh_database.h"
#include "tests/support/temp_dir.h"
#include "tools/copy_command.h"

namespace pg_test {

template <class Fixture>
void moveShopInto(Fixture& f, const FreshDatabase& db, const std::string& counter) {
  setup::copyFolderToDatabase(f.exeDir(), f.driveC(), db.uri(), f.clock);
  testing_support::writeBytes(f.exeDir() / "videoprokat.conf", "database = " + db.uri() + "\ncounter = " + counter + "\n");
}

}  // namespace pg_test
