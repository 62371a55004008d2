// The setup tool's backup and restore commands: the shop's snapshot written to another place
// (a USB stick, a network share), and a snapshot put back while the program is closed.
#pragma once

#include <filesystem>

#include "backup/daily_backup.h"
#include "backup/restore.h"
#include "platform/clock.h"

namespace setup {

// backup DIR DEST: the daily archive of today in the existing folder DEST, with the same
// rotation as the shop's own Backup folder. Throws SetupError.
backup::WrittenArchive backupShop(const std::filesystem::path& dir, const std::filesystem::path& dest,
                                  const std::filesystem::path& driveC, const platform::Clock& clock);

// restore DIR ARCHIVE (DIR must exist; its Base folder may not, after a lost disk).
// Throws SetupError.
backup::RestoreResult restoreShop(const std::filesystem::path& dir, const std::filesystem::path& archive,
                                  const std::filesystem::path& driveC, const platform::Clock& clock);

}  // namespace setup
