// Other programs that read and write production index files, run for real: Debian's Perl
// XBase::Index walking every tag of a file, and Free Pascal's TDbf (its programs compiled
// into the build folder when a test first needs them), and the order a tag must have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/dbf_file.h"

namespace peers {

// A tag as another program went through it: record numbers from 1, in its order.
struct TagWalk {
  std::string name;
  char type = 'C';
  std::vector<uint32_t> records;
  std::vector<std::string> values;  // XBase::Index: the keys read back (see peer_index.pl)
  std::vector<uint32_t> browsed;    // TDbf: the records as the table shows them in that order
};

// Why a peer cannot run here (for GTEST_SKIP), or empty when it can.
std::string xbaseIndexMissing();
std::string freePascalMissing();

// Every tag of the index file as XBase::Index walks it; nullopt (with a test failure) when it
// refuses the file. `codepage` is Perl's name for the text keys' code page ("cp1251").
std::optional<std::vector<TagWalk>> walkWithXBase(const std::filesystem::path& index, const std::string& codepage);

// Every tag TDbf finds beside the table, walked through its tree and browsed in its order.
// TDbf looks for the index under the table's name with ".mdx" in small letters, so the table
// and the index are copied into `work` under those names first.
std::optional<std::vector<TagWalk>> walkWithTdbf(const std::filesystem::path& table,
                                                 const std::filesystem::path& index,
                                                 const std::filesystem::path& work);

// TDbf writes tdbf.dbf and tdbf.mdx into `folder` (see tdbf_write.pas for the rows' form).
void writeWithTdbf(const std::filesystem::path& folder, const std::vector<std::string>& rows);

// The records of the table (from 1, deleted ones too) in the order a tag on `field` must
// hold them, worked out here without the store's key code: text by its bytes, blank-padded;
// numbers by value, a blank one as 0; dates by the calendar, a blank one first. Equal keys
// in record order.
std::vector<uint32_t> expectedOrder(const store::DbfFile& table, int field);
// A field's value as peer_index.pl prints its key (UTF-8 text without trailing blanks, the
// shortest decimal, YYYY-MM-DD).
std::string keyText(const store::DbfFile& table, uint32_t record, int field);

}  // namespace peers
