// A consistent snapshot of the shop: the bytes of every file of it as they all stood at one
// moment, taken while the program may be posting.
//
// The program posts in shared use, so a shared lock of ours does not keep its posts out.
// What it does keep out is every exclusive user (the pack at sign-in, a restore, the
// employee commands), which replaces whole files. Against posts the snapshot reads every file
// twice, one pass after the other, each file bracketed by its inode, size, change and
// modification times, and takes the first pass only when the second found every byte and
// every stamp the same. Any write that landed while a pass ran shows as a difference, so an
// accepted snapshot is the shop exactly as it stood between the two passes: a moment a crash
// could have stopped it at, which the store and the journal are made to come back from.
// Otherwise it waits a little and tries again.
#pragma once

#include <cstdint>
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

// Throws BackupError when a file cannot be read, when a table is missing (with
// requireTables), or when the files kept changing through every attempt.
Snapshot takeSnapshot(const journal::Places& places, const SnapshotOptions& options = {},
                      const Progress& progress = {});

}  // namespace backup
