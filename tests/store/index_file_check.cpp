/*
 * Reads the index file beside a table from the disk and passes it, with the table and the tags its
 * definition calls for, to the store's own checker. A missing or unparsable file becomes a list of
 * one line, so a test has only to compare the result with an empty list.
 */
#include "tests/store/index_file_check.h"

#include "platform/files.h"
#include "store/mdx/mdx_check.h"
#include "store/mdx/production_index.h"

namespace testing_support {

std::vector<store::mdx::TagSpec> indexTags(const store::TableDef& def, const store::DbfFile& table) {
  std::vector<store::mdx::TagSpec> tags;
  for (const store::TagDef& tag : def.tags) tags.push_back({tag.name, table.fieldIndex(tag.field)});
  return tags;
}

std::filesystem::path indexPath(const std::filesystem::path& dir, const store::TableDef& def) {
  return store::ProductionIndex::pathFor(platform::findNoCase(dir, def.fileName));
}

std::vector<std::string> indexProblems(const std::filesystem::path& dir, const store::TableDef& def) {
  std::filesystem::path tablePath = platform::findNoCase(dir, def.fileName);
  auto table = store::DbfFile::open(tablePath, store::DbfFile::Mode::Shared);
  auto bytes = platform::readFile(indexPath(dir, def));
  if (!bytes) return {"no index file"};
  try {
    auto index = store::mdx::MdxFile::parse(std::move(*bytes));
    std::string name = tablePath.stem().string();
    // The checker is given the table's name in capitals, cass.DBF as CASS; only Latin letters are
    // changed.
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    store::mdx::CheckRules rules{indexTags(def, *table), name, true};
    return store::mdx::checkIndex(*index, *table, rules);
  } catch (const store::mdx::MdxError& e) {
    return {std::string("unreadable: ") + e.what()};
  }
}

}  // namespace testing_support
