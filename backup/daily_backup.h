// Writing a snapshot of the shop as an archive into a folder: the shop's own Backup/ beside
// Base/ at the first sign-in of a day, or any folder the setup tool is given. The archive is
// written under a temporary name, synced and renamed, so a crash leaves the archives there
// were and perhaps a temporary file, never a half-archive under an archive's name; the next
// backup removes such leftovers. Then the rotation keeps the newest 30 daily archives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "backup/snapshot.h"
#include "store/values/date.h"

namespace backup {

inline constexpr const char* kBackupFolderName = "Backup";

// The shop's own folder of archives: Backup beside Base in the program folder (found
// whatever the case of its name).
std::filesystem::path backupFolderOf(const std::filesystem::path& programDir);

// Whether the folder holds the daily archive of `day`.
bool hasDailyArchive(const std::filesystem::path& folder, const store::Date& day);

struct WrittenArchive {
  std::filesystem::path path;
  std::vector<std::filesystem::path> removed;  // by the rotation
};

// The snapshot of the shop as the daily archive of `day` in `folder` (made when missing;
// its parent must exist), replacing one of the same day; then the rotation. Throws
// BackupError with the reason; the shop is only read.
WrittenArchive writeDailyArchive(const journal::Places& places, const std::filesystem::path& folder,
                                 const store::Date& day, const Progress& progress = {});

// `snapshot` as the archive `name` in `folder`, with the same care, no rotation.
std::filesystem::path writeArchiveFile(const std::filesystem::path& folder, const std::string& name,
                                       const Snapshot& snapshot);

}  // namespace backup
