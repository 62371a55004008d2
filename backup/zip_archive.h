// The backup archive: a zip file (deflate, names in ASCII) that any system opens with its own
// tools, written and read through libarchive. Its first entry, manifest.sha256, lists every
// other file with its SHA-256 in the form `sha256sum -c` checks; reading verifies each entry's
// CRC-32 and the manifest, so a truncated or altered archive is refused whole.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "backup/snapshot.h"

namespace backup {

inline constexpr const char* kManifestName = "manifest.sha256";

// The archive's bytes. Throws BackupError when the library fails.
std::string writeArchive(const Snapshot& snapshot);

// The snapshot an archive holds, every byte checked. Throws BackupError naming `label` (the
// archive's file name) when it is no zip, is damaged, lacks its manifest, or holds anything
// the manifest does not list exactly.
Snapshot readArchive(std::string_view bytes, const std::string& label);

}  // namespace backup
