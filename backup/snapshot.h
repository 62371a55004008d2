// A consistent snapshot of the shop: every file of it as they all stood at one moment, taken
// while the program may be posting.
//
// The program posts in shared use, so a shared lock of ours does not keep its posts out.
// What it does keep out is every exclusive user (the pack at sign-in, a restore, the
// employee commands), which replaces whole files. Against posts each file is copied once,
// into a staging folder, and the copy is taken only when every file's inode, size, change
// and modification times are the same after the last copy as before the first, and no file
// had changed for a good while before the first (the system's clock for file times moves in
// steps of some milliseconds: a write in the same step as our look would not show). Any
// write that landed meanwhile shows as a changed stamp, so an accepted snapshot is the shop
// exactly as it stood while it was copied: a moment a crash could have stopped it at, which
// the store and the journal are made to come back from. Otherwise it waits a little and
// tries again. Nothing of the files is held in memory but one buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "journal/day_files.h"

namespace backup {

struct SnapshotFile {
  std::string name;      // as in the archive: "Base/cass.DBF"
  std::string bytes;
  int64_t modified = 0;  // seconds since 1970, for the archive's listing
  bool operator==(const SnapshotFile& o) const { return name == o.name && bytes == o.bytes; }
};

struct Snapshot {
  std::vector<SnapshotFile> files;  // tables first, as listShopFiles() gives them
  const SnapshotFile* find(std::string_view name) const;
};

// (steps done, steps in all), for a progress dialog; may be empty.
using Progress = std::function<void(int done, int total)>;

enum class TableLocks {
  Take,         // hold the tables in shared use while reading, waiting out an exclusive user
  AlreadyHeld,  // the caller holds them exclusively (a restore keeping the current state)
};

struct SnapshotOptions {
  TableLocks locks = TableLocks::Take;
  bool requireTables = true;  // refuse a shop whose three tables are not all there
  int attempts = 40;          // attempts before giving up, some seven seconds in all
};

// A snapshot copied into a staging folder: each file under its archive name there.
struct StagedFile {
  std::string name;             // as in the archive: "Base/cass.DBF"
  std::filesystem::path path;   // its copy
  int64_t modified = 0;         // seconds since 1970, for the archive's listing
};
struct StagedSnapshot {
  std::vector<StagedFile> files;  // tables first, as listShopFiles() gives them
};

// Copies the shop into `folder` (an empty folder of the caller's). Throws BackupError when a
// file cannot be read or copied, when a table is missing (with requireTables), or when the
// files kept changing through every attempt.
StagedSnapshot stageSnapshot(const journal::Places& places, const std::filesystem::path& folder,
                             const SnapshotOptions& options = {}, const Progress& progress = {});

// The same snapshot in memory (staged in a folder of the system's temporary folder, read
// back, the folder removed): for a small shop and for the tests.
Snapshot takeSnapshot(const journal::Places& places, const SnapshotOptions& options = {},
                      const Progress& progress = {});

}  // namespace backup
