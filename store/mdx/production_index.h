// The production index file of an open table (CASS.MDX beside cass.DBF): checked when the
// table opens and rebuilt from the data whenever it cannot be used as it is, kept current
// block by block by every post, regenerated whole by the pack. The data file stays the
// truth: when the index file cannot be written the table works on without it, its byte 28
// cleared, and a notice says so; the next opening builds the index again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/values/date.h"
#include "store/dbf/dbf_file.h"
#include "platform/file_stamp.h"
#include "store/mdx/mdx_file.h"

namespace store {

// What a closed table keeps of its index file, so that opening it again while neither file
// has changed takes the index as it was, without reading and checking it anew.
struct KeptIndex {
  std::unique_ptr<mdx::MdxFile> image;
  std::vector<mdx::TagSpec> tags;
  std::filesystem::path path;
  platform::FileStamp index;
};

// What a table's index file turned out to be: taken as it was, when the checker finds it
// right for the records, else written anew (nullptr image and the reason when it could not be).
struct PreparedIndex {
  std::unique_ptr<mdx::MdxFile> image;
  bool reused = false;
  std::string failure;
};

// The index file of before a pack, and how the pack renumbered the records (record r of
// before is newNumber[r] now, DbfFile::kGone when removed): each tag keeps the order it had.
struct IndexBeforePack {
  std::unique_ptr<mdx::MdxFile> image;  // nullptr when there was none to trust
  std::vector<uint32_t> newNumber;
};

class ProductionIndex {
 public:
  // Never throws for the index file's sake; see takeNotice(). `kept` is what the table
  // closed with, given only when the table's records are still the ones it closed with.
  // `progress` hears how far a check or a build of the file has come, from 0 to 1.
  ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, const Date& today,
                  std::unique_ptr<KeptIndex> kept = nullptr, std::function<void(double)> progress = {});
  // With the file prepare() made ready.
  ProductionIndex(DbfFile& table, std::vector<mdx::TagSpec> tags, PreparedIndex prepared);

  // The checking or building of the table's index file, which only reads the records and so
  // may run on another thread beside the table's own reads (not beside a write). After a pack
  // (`packed`) the file is built anew, from the old one's order where there is one. Never
  // throws.
  static PreparedIndex prepare(const DbfFile& table, const std::vector<mdx::TagSpec>& tags, const Date& today,
                               IndexBeforePack* packed = nullptr, const std::function<void(double)>& progress = {});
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

  // Before the data file takes a change of the record from `oldBytes` (nullptr for an
  // append) to `newBytes`: when it moves a key, byte 28 goes off until sync() (see
  // DbfFile::suspendIndexFlag). Throws StoreError when the table cannot be written.
  void beforeChange(const std::string_view* oldBytes, std::string_view newBytes);
  // After the data file took the change: the record was rewritten (its bytes before are
  // given), or appended. The blocks it changed are written at once, or with `write` false
  // held until writePending() or sync().
  void recordWritten(uint32_t record, std::string_view oldBytes, const Date& today, bool write = true);
  void recordAppended(uint32_t record, const Date& today, bool write = true);
  void writePending(const Date& today);
  // fdatasync of the index file when it changed since the last one (blocks held back are
  // written first).
  void sync();
  // Before a pack: the file as it stands, for prepare() to build the packed table's from; the
  // index is given up (nullptr when it was not kept current).
  std::unique_ptr<mdx::MdxFile> giveUp();

  // Whether another program wrote or replaced the index file since we last did: our image
  // of it is stale then and the file must be checked again. One stat.
  bool changedOutside() const;

  // Why the index file was given up, once; nullopt when nothing went wrong since the last call.
  std::optional<std::string> takeNotice();

  // Before the table closes: what the next opening may take without reading the file again;
  // nullptr when the index is not kept current.
  std::unique_ptr<KeptIndex> keep();

 private:
  void attach(PreparedIndex prepared);
  static std::unique_ptr<mdx::MdxFile> writeWhole(const DbfFile& table, const std::vector<mdx::TagSpec>& tags,
                                                  const std::filesystem::path& path, const Date& today,
                                                  const mdx::MdxFile::OrderOf& orderOf,
                                                  const std::function<void(double)>& progress);
  void openForUpdates();
  void claimInTable();
  void writeChanged(const Date& today);
  void fail(const std::string& reason);

  DbfFile& table_;
  std::vector<mdx::TagSpec> tags_;
  std::filesystem::path path_;
  std::unique_ptr<mdx::MdxFile> image_;
  int fd_ = -1;
  std::optional<platform::FileStamp> ownStamp_;  // the file as our last write left it
  bool unsynced_ = false;
  bool reused_ = false;
  std::optional<Date> pendingDay_;  // blocks changed and held back, dated this day
  std::function<void(double)> progress_;
  std::optional<std::string> notice_;
};

}  // namespace store
