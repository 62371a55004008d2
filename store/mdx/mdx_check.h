// The checker of a production index file against its table: walks every tag, checks the
// B-tree's order and page links, and that each tag holds exactly the table's records with
// their keys. The table opens on an index file only when this finds nothing wrong.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/dbf/dbf_file.h"
#include "store/mdx/mdx_file.h"

namespace store::mdx {

struct CheckRules {
  // The tags the file must have, in this order; empty to take the tags the file names (each
  // expression must then be a field of the table).
  std::vector<TagSpec> tags;
  // The table's name as the header must give it; empty to leave it unchecked.
  std::string tableName;
  // Everything we write ourselves: canonical key bytes, inner keys equal to the greatest key
  // under them, node links, first and last leaf, page counts, the tree of tag names, every
  // page of the file accounted for. Without it, what any careful writer leaves is accepted
  // (as Free Pascal's TDbf writes it: no links, keys of equal value in other bytes).
  bool strict = true;
};

// What is wrong, in a few words each; empty when the index may be used.
std::vector<std::string> checkIndex(const MdxFile& index, const DbfFile& table, const CheckRules& rules);

}  // namespace store::mdx
