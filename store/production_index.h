// The production index file of an open table (CASS.MDX beside cass.DBF): checked when the
// table opens and rebuilt from the data whenever it cannot be used as it is, kept current
// block by block by every post, regenerated whole by the pack. The data file stays the
// truth: when the index file cannot be written the table works on without it, its byte 28
// cleared, and a notice says so; the next opening builds the index again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/date.h"
#include "store/dbf_file.h"
#include "store/mdx_file.h"

namespace store {

// Whether a file is still the one we left: any write, rename or change of its rights
// changes its change time, which no program can set.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  int64_t modified = 0, changed = 0;
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

// What a closed table keeps of its index file, so that opening it again while neither file
// has changed takes the index as it was, without reading and checking it anew.
struct KeptIndex {
  std::unique_ptr<mdx::MdxFile> image;
  std::vector<mdx::TagSpec> tags;
  std::filesystem::path path;
  std::optional<FileStamp> table, index;
  uint64_t records = 0;  // a digest of every record's bytes: a change within the clock's tick shows too
};

class ProductionIndex {
 public:
  // Never throws for the index file's sake; see takeNotice().
  ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, const Date& today,
                  std::unique_ptr<KeptIndex> kept = nullptr);
  ~ProductionIndex();
  ProductionIndex(const ProductionIndex&) = delete;
  ProductionIndex& operator=(const ProductionIndex&) = delete;

  // NAME.MDX beside the table (an existing file in any case of its name is taken).
  static std::filesystem::path pathFor(const std::filesystem::path& table);

  const std::filesystem::path& path() const { return path_; }
  // The index file is current and kept so.
  bool active() const { return fd_ >= 0; }
  // Whether the file found at opening could be used as it was (false: rebuilt or absent).
  bool reused() const { return reused_; }

  // After the data file took the change: the record was rewritten (its bytes before are
  // given), or appended.
  void recordWritten(uint32_t record, std::string_view oldBytes, const Date& today);
  void recordAppended(uint32_t record, const Date& today);
  // fdatasync of the index file when it changed since the last one.
  void sync();
  // After a pack: the whole file anew.
  void rebuild(const Date& today);

  // Why the index file was given up, once; nullopt when nothing went wrong since the last call.
  std::optional<std::string> takeNotice();

  // Before the table closes: what the next opening may take without reading the file again;
  // nullptr when the index is not kept current.
  std::unique_ptr<KeptIndex> keep();

 private:
  void attach(const Date& today, std::unique_ptr<KeptIndex> kept);
  void writeWhole(const mdx::MdxFile& index);
  void openForUpdates();
  void writeChanged(const Date& today);
  void fail(const std::string& reason);

  DbfFile& table_;
  std::vector<mdx::TagSpec> tags_;
  std::filesystem::path path_;
  std::unique_ptr<mdx::MdxFile> image_;
  int fd_ = -1;
  bool unsynced_ = false;
  bool reused_ = false;
  std::optional<std::string> notice_;
};

}  // namespace store
