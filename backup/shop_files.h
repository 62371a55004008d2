// Which files make up a shop and where they lie in a backup archive: the three tables with
// their index files under Base/, posldate.vip and the day files of the program folder at the
// top, and the copies of the hidden folder under hidden/.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/day_files.h"

namespace backup {

inline constexpr const char* kBaseFolder = "Base/";
inline constexpr const char* kHiddenFolder = "hidden/";

// The three table files, as the shop names them.
const std::vector<std::string>& tableFileNames();

// A file of the shop: its name in the archive and its place on disk.
struct ShopFile {
  std::string name;            // "Base/cass.DBF", "posldate.vip", "hidden/05.03.04.vip"
  std::filesystem::path path;
  bool operator==(const ShopFile&) const = default;
};

// The table files present in `baseDir` (whatever the case of their names), each followed by
// its production index file when there is one.
std::vector<ShopFile> tableFiles(const std::filesystem::path& baseDir);
// Every file of the shop that exists now, tables first; sorted within each folder.
std::vector<ShopFile> listShopFiles(const journal::Places& places);

// File names equal but for the case of ASCII letters (a shop copied from Windows: CASS.DBF).
bool sameNameNoCase(std::string_view a, std::string_view b);

// dd.mm.yy.vip of a real date, letters in any case.
bool isDayFileName(std::string_view name);

// Where a file of an archive goes back to, or nullopt when the name is none of a shop's
// files (an archive naming anything else is not ours: nothing of it is put anywhere).
std::optional<std::filesystem::path> placeOfArchiveName(std::string_view name, const journal::Places& places);

// The table file an archive name holds ("Base/client.DBF" → "client.DBF"), empty for others.
std::string tableOfArchiveName(std::string_view name);

}  // namespace backup
