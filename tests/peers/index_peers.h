// Other programs that read and write production index files, run for real: Debian's Perl
// XBase::Index walking every tag of a file, Free Pascal's TDbf (its programs compiled into the
// build folder when a test first needs them), xbase64 (built from its source with the tests),
// and the order a tag must have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/dbf/dbf_file.h"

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
std::string xbase64Missing();

// Every tag of the index file as XBase::Index walks it; nullopt (with a test failure) when it
// refuses the file. `codepage` is Perl's name for the text keys' code page ("cp1251").
std::optional<std::vector<TagWalk>> walkWithXBase(const std::filesystem::path& index, const std::string& codepage);

// Every tag TDbf finds beside the table, walked through its tree and browsed in its order.
// TDbf looks for the index under the table's name with ".mdx" in small letters, so the table
// and the index are copied into `work` under those names first. Opened `shared`, TDbf can
// walk no date tag of any dBASE IV file (see tdbf_walk.pas): those are left out then.
std::optional<std::vector<TagWalk>> walkWithTdbf(const std::filesystem::path& table,
                                                 const std::filesystem::path& index,
                                                 const std::filesystem::path& work, bool shared = false);

// TDbf writes tdbf.dbf and tdbf.mdx into `folder` (see tdbf_write.pas for the rows' form).
void writeWithTdbf(const std::filesystem::path& folder, const std::vector<std::string>& rows);

// xbase64 opens the table in place with its production index. It looks for the index under
// the table's own stem (cass.DBF: cass.MDX), so for the run the table's folder gets a link of
// that name to the index file, removed again afterwards.
struct Xbase64Walk {
  std::vector<TagWalk> tags;         // the records of each tag in its order
  std::map<std::string, int> check;  // tag name to xbase64's integrity check: 0 when sound
};
std::optional<Xbase64Walk> walkWithXbase64(const std::filesystem::path& table);
// Posts of one indexed field (or of every field of a record at once: field "*") through xbase64.
struct Xbase64Edit {
  std::string field;
  std::string pass;  // "there", "back" (the field's old value again), "again" (all fields)
  unsigned changed = 0;
  unsigned refused = 0;
  std::string codes;  // xbase64's return codes of the first refusals
};
// Every indexed field of every record changed and put back, then all changed once more (see
// xbase64/xbase_peer.cpp for the values).
std::optional<std::vector<Xbase64Edit>> editWithXbase64(const std::filesystem::path& table);
// Every tag rebuilt by xbase64 itself.
bool reindexWithXbase64(const std::filesystem::path& table);

// The records of the table (from 1, deleted ones too) in the order a tag on `field` must
// hold them, worked out here without the store's key code: text by its bytes, blank-padded;
// numbers by value, a blank one as 0; dates by the calendar, a blank one last. Equal keys
// in record order.
std::vector<uint32_t> expectedOrder(const store::DbfFile& table, int field);
// A field's value as peer_index.pl prints its key (UTF-8 text without trailing blanks, the
// shortest decimal, YYYY-MM-DD).
std::string keyText(const store::DbfFile& table, uint32_t record, int field);

}  // namespace peers
