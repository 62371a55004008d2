// videoprokat-setup copy: a whole shop moved between a shop folder and a PostgreSQL database,
// either way: every record and value, the employees' hashes, the recount date and the day
// files. Nothing is written when the destination already holds a shop or the source cannot
// be read whole.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace setup {

struct CopiedShop {
  size_t cassettes = 0, clients = 0, employees = 0, dayFiles = 0;
};

// `source` and `dest` are each a shop folder or a postgresql:// URI, one of each. The day
// files and the recount date are taken from the shop folder and from the hidden folder under
// `driveC` (its copy wins, as at the program's start); going to a folder they are written
// into the new shop folder, and into the hidden folder only where it has none of that name
// yet (it is shared by every shop of the computer). The day files of the named counters go
// with them, each counter's in the folder Кассы/NAME of the shop folder. Throws SetupError
// or StoreError.
CopiedShop copyShop(std::string_view source, std::string_view dest, const std::filesystem::path& driveC,
                    const platform::Clock& clock);

// Removes the staging folders that killed copies into `shopDir` left beside it, and only
// those: folders of this user (no links) under copy's own names, whose copy no longer runs.
// Never throws.
void sweepKilledCopies(const std::filesystem::path& shopDir) noexcept;

CopiedShop copyFolderToDatabase(const std::filesystem::path& shopDir, const std::filesystem::path& driveC,
                                const std::string& uri, const platform::Clock& clock);
CopiedShop copyDatabaseToFolder(const std::string& uri, const std::filesystem::path& shopDir,
                                const std::filesystem::path& driveC, const platform::Clock& clock);

}  // namespace setup
