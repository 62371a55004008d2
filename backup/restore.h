// Putting a backup archive back into a shop, all of it or nothing: every byte of the archive
// and every table in it checked first, the program required to be closed, the shop's current
// state kept as one more archive, every file staged beside its place and synced, and only
// then all of them renamed into place.
#pragma once

#include <filesystem>

#include "journal/day_files.h"
#include "platform/clock.h"

namespace backup {

struct RestoreResult {
  std::filesystem::path keptArchive;  // the shop as it was; empty when it had no files at all
  size_t files = 0;                   // put back
};

// Throws BackupError, the shop unchanged, for an archive that is damaged or is no shop's, a
// table in it that does not open as the shop's table, a table of the shop that a program
// holds open, or a file that cannot be staged.
RestoreResult restoreShop(const journal::Places& places, const std::filesystem::path& archive,
                          const platform::Clock& clock);

// The name of the archive that keeps the state before a restore:
// videoprokat-2026-12-21-143520-before-restore.zip (never removed by the rotation).
std::string keptArchiveName(const platform::DateTime& now);

}  // namespace backup
