// The backup archive: a zip file (deflate, names in ASCII) that any system opens with its own
// tools, written and read through libarchive. Its first entry, manifest.sha256, lists every
// other file with its SHA-256 in the form `sha256sum -c` checks; reading verifies each entry's
// CRC-32 and the manifest, so a truncated or altered archive is refused whole.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backup/snapshot.h"

namespace backup {

inline constexpr const char* kManifestName = "manifest.sha256";

// The archive's bytes. Throws BackupError when the library fails.
std::string writeArchive(const Snapshot& snapshot);

// The snapshot an archive holds, every byte checked. Throws BackupError naming `label` (the
// archive's file name) when it is no zip, is damaged, lacks its manifest, holds anything
// the manifest does not list exactly, two names equal but for case, or more than the limits
// of readArchiveFile allow.
Snapshot readArchive(std::string_view bytes, const std::string& label);

// One file of an archive as it streams out: begun with its name and time, handed its bytes
// a piece at a time, and finished once its CRC is checked. Throwing stops the reading.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  virtual void take(std::string_view bytes) = 0;
  virtual void finish() {}
};

// How many bytes the entry `name` may unpack to, judged from its first bytes (`head`, up
// to kHeadBytes of them; fewer only when the entry is shorter); 0 with `why` set refuses it.
inline constexpr size_t kHeadBytes = 64;
struct EntryLimit {
  uint64_t bytes = 0;
  std::string why;
};
using LimitOf = std::function<EntryLimit(const std::string& name, std::string_view head)>;
using OpenSink = std::function<std::unique_ptr<EntrySink>(const std::string& name, int64_t modified)>;

// The archive file `archive` read entry by entry into the sinks `open` gives, never more
// than one buffer of it in memory: each entry held to its limit and all of them together to
// `totalLimit`, the manifest (kept in memory, small) checked against every entry's SHA-256
// at the end. The same refusals as readArchive; a sink's work is to be thrown away when it
// throws.
void readArchiveFile(const std::filesystem::path& archive, const std::string& label, const OpenSink& open,
                     const LimitOf& limitOf, uint64_t totalLimit);

}  // namespace backup
