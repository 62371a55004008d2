// The shop's files found on disk, whatever the case of their names, and the archive names
// they travel under.
#include "backup/shop_files.h"

#include <algorithm>
#include <system_error>

#include "journal/recount_date.h"
#include "platform/files.h"
#include "store/values/date.h"

namespace backup {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only and asks no locale, so the result is the same on every machine; other
// bytes, such as those of a UTF-8 name, pass through unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Looks at the entry itself without following it, so a symbolic link does not count as a shop
// file. An absent path or a failed look gives false instead of an exception, so callers may pass a
// path that does not exist.
bool isRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// CASS.MDX for cass.DBF: the production index file keeps the table's name in capitals.
std::string indexNameOf(std::string_view table) {
  std::string stem(table.substr(0, table.rfind('.')));
  return upper(stem) + ".MDX";
}

bool isShopBaseName(std::string_view name) {
  for (const std::string& t : tableFileNames())
    if (sameNameNoCase(name, t) || sameNameNoCase(name, indexNameOf(t))) return true;
  return false;
}

bool isShopTextName(std::string_view name) {
  return sameNameNoCase(name, journal::kRecountDateFile) || isDayFileName(name);
}

fs::path baseDirOf(const journal::Places& places) { return platform::findNoCase(places.programDir, "Base"); }

// posldate.vip and the day files of one folder, sorted by name.
std::vector<ShopFile> textFiles(const fs::path& dir, const std::string& prefix) {
  std::vector<ShopFile> out;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields an empty list, not an exception.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (isShopTextName(name) && isRegularFile(it->path())) out.push_back({prefix + name, it->path()});
  }
  // Directory order is unspecified, while takeSnapshot compares two listings with ==; unsorted,
  // the same files could compare as different.
  std::sort(out.begin(), out.end(), [](const ShopFile& a, const ShopFile& b) { return a.name < b.name; });
  return out;
}

}  // namespace

bool sameNameNoCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // The lengths are compared first because this form of std::equal reads as many characters of b
  // as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

const std::vector<std::string>& tableFileNames() {
  static const std::vector<std::string> names = {"cass.DBF", "client.DBF", "Rabotniki.DBF"};
  return names;
}

bool isDayFileName(std::string_view name) {
  // The length must be settled before substr(8) and the fixed positions below are used.
  if (name.size() != 12 || !sameNameNoCase(name.substr(8), ".vip")) return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
    if (name[i] < '0' || name[i] > '9') return false;
  if (name[2] != '.' || name[5] != '.') return false;
  auto digits = [&](size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
  // The name has two digits for the year, so a date real in either century will do: 29.02.00
  // passes through 2000, though 1900 had no 29 February, and 31.02.26 passes through neither.
  return store::Date::isValid(2000 + digits(6), digits(3), digits(0)) ||
         store::Date::isValid(1900 + digits(6), digits(3), digits(0));
}

std::vector<ShopFile> tableFiles(const fs::path& baseDir) {
  std::vector<ShopFile> out;
  for (const std::string& table : tableFileNames()) {
    fs::path file = platform::findNoCase(baseDir, table);
    if (!isRegularFile(file)) continue;
    std::string found = file.filename().string();
    out.push_back({kBaseFolder + found, file});
    // The index name is built from the table's name as found on disk and searched for in any case;
    // an index without its table is not listed.
    fs::path index = platform::findNoCase(baseDir, indexNameOf(found));
    if (isRegularFile(index)) out.push_back({kBaseFolder + index.filename().string(), index});
  }
  return out;
}

std::vector<ShopFile> listShopFiles(const journal::Places& places) {
  std::vector<ShopFile> out = tableFiles(baseDirOf(places));
  for (ShopFile& f : textFiles(places.programDir, "")) out.push_back(std::move(f));
  for (ShopFile& f : textFiles(places.hiddenDir, kHiddenFolder)) out.push_back(std::move(f));
  return out;
}

std::optional<fs::path> placeOfArchiveName(std::string_view name, const journal::Places& places) {
  // Gives the part after the prefix only when it is a bare file name: "Base/cass.DBF" gives
  // "cass.DBF", while "Base/" and "Base/old/cass.DBF" give nullopt. The prefix itself must match
  // in case.
  auto inFolder = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
    return rest;
  };
  if (auto file = inFolder(kBaseFolder); file && isShopBaseName(*file)) {
    fs::path base = baseDirOf(places);
    return platform::findNoCase(base, *file);
  }
  if (auto file = inFolder(kHiddenFolder); file && isShopTextName(*file))
    return platform::findNoCase(places.hiddenDir, *file);
  if (name.find('/') == std::string_view::npos && isShopTextName(name))
    return platform::findNoCase(places.programDir, name);
  return std::nullopt;
}

// The result has the spelling of tableFileNames(), not that of the archive: "Base/CLIENT.DBF"
// gives "client.DBF". takeSnapshot compares it with == and depends on that. An index file gives an
// empty string.
std::string tableOfArchiveName(std::string_view name) {
  std::string_view prefix = kBaseFolder;
  if (name.substr(0, prefix.size()) != prefix) return {};
  std::string_view file = name.substr(prefix.size());
  for (const std::string& t : tableFileNames())
    if (sameNameNoCase(file, t)) return t;
  return {};
}

}  // namespace backup
