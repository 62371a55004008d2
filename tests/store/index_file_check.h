// What the index checker says of the production index file on the disk beside a table, for
// the tests of the store and of other programs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/mdx/mdx_file.h"
#include "store/table.h"

namespace testing_support {

// The tags of the definition as the index file must hold them.
std::vector<store::mdx::TagSpec> indexTags(const store::TableDef& def, const store::DbfFile& table);

// Every problem the checker finds in the table's index file (with our own rules), or why the
// file cannot be read at all; empty when it is exactly right for the table.
std::vector<std::string> indexProblems(const std::filesystem::path& dir, const store::TableDef& def);

// The index file beside the table of the definition.
std::filesystem::path indexPath(const std::filesystem::path& dir, const store::TableDef& def);

}  // namespace testing_support
