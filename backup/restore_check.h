// What a restore accepts from an archive: how big each of the shop's files may be, judged
// from its first bytes as it streams out, and every file checked as the program will read it
// (the tables with their index files, the day files, posldate.vip) before anything is put back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backup/zip_archive.h"
#include "platform/clock.h"

namespace backup {

// All the files of one archive together may unpack to this much at most.
inline constexpr uint64_t kMaxRestoredBytes = uint64_t(4) << 30;

// The limit of the archive entry `name` (one of the shop's names): a table no bigger than
// its header says, an index file no bigger than its pages, a day file or posldate.vip of the
// size such a text has.
EntryLimit shopEntryLimit(const std::string& name, std::string_view head);

// The files of an archive unpacked under `folder` by their archive names ("Base/cass.DBF",
// "posldate.vip", "hidden/20.12.26.vip"). Throws BackupError naming the file and `label`
// when one would not be read by the program as it stands.
void checkUnpackedShop(const std::filesystem::path& folder, const std::vector<std::string>& names,
                       const std::string& label, const platform::Clock& clock);

}  // namespace backup
