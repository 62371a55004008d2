// One dBASE table file on disk: its header and fields, its records held in memory, writes in
// place that reach the disk, the OS lock of shared or exclusive use, and pack.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/file_stamp.h"
#include "store/storage/record_memory.h"
#include "store/store_error.h"
#include "store/values/date.h"
#include "store/storage/record_storage.h"

namespace store {

// The pack found that another program (one that takes no lock of ours) wrote to the table
// while the packed copy was made: nothing was replaced, and the pack is to start over from
// the table read afresh.
struct PackOvertaken : StoreError {
  using StoreError::StoreError;
};

class DbfFile final : public RecordStorage {
 public:
  // Opens and reads the table; takes the OS lock of the mode. Throws StoreError: missing
  // file, a damaged header (the file is then never written to), a table another program
  // holds, an unknown code page.
  static std::unique_ptr<DbfFile> open(const std::filesystem::path& path, Mode mode);

  // Gives the file and its lock back but keeps the records, once every change is on the disk
  // (throws StoreError when that fails). Answers whether the records may be taken again by
  // reopen(): false when another program changed the file while we held it, or when its
  // stamp cannot prove a later change.
  bool release() override;
  // Takes a released table's file and lock again as open() does. Answers true when the file
  // is still the one released, its records kept as they were; otherwise reload() must read
  // them afresh before anything else.
  bool reacquire(const std::filesystem::path& path, Mode mode) override;
  // Reads the records afresh; when the path names another file now (a program that wrote
  // a new table and renamed it over ours), that file is taken, with its lock.
  void reload() override;
  bool released() const override { return fd_ < 0; }

  // Writes a new empty table (Windows-1251, no records) with the rights `mode` (the umask
  // may take more away). Refuses to replace an existing file.
  static void create(const std::filesystem::path& path, const std::vector<FieldDef>& fields,
                     const Date& today, unsigned mode = platform::kFileMode);

  ~DbfFile() override;
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string tableName() const override { return path_.filename().string(); }
  DbfFile* dbaseFile() override { return this; }
  const DbfFile* dbaseFile() const override { return this; }
  Mode mode() const override { return mode_; }
  // The language driver byte of the header (0 when the code page came from a .cpg file).
  uint8_t languageDriver() const;

  // Writes the record in place and updates the header. The bytes are in the file's page
  // cache when this returns; sync() puts them on the disk. Throws StoreError.
  void writeRecord(uint32_t record, std::string_view bytes, const Date& today) override;
  // Adds the record at the end; returns its number.
  uint32_t appendRecord(std::string_view bytes, const Date& today) override;
  void setDeleted(uint32_t record, bool deleted, const Date& today) override;
  // fdatasync when something was written since the last sync.
  void sync() override;

  // The production index flags: byte 28 of the header (an index file belongs to the table)
  // and each field's flag (the field has a tag in it). Written at once where the file differs
  // (sync() puts them on the disk) and kept by every later write of the header. Until this
  // is called the first write clears them, so that another program never trusts an index
  // file nobody keeps current. Throws StoreError.
  void setIndexFlags(bool tableFlag, const std::vector<bool>& fieldFlags);
  bool indexFlag() const;
  bool hasUnsyncedWrites() const override { return unsynced_; }

  // What another program wrote to the file since our own last read or write: other dBASE
  // programs take no lock, so a table held shared may change under us.
  // nullopt when the file is as we left it: one stat of the path and a read of the header.
  // `force` compares the records even when stamp and header say nothing changed (a write
  // within the clock tick of our own). Throws StoreError when the file cannot be read.
  std::optional<OutsideChanges> outsideChanges(size_t most, bool force = false) override;
  // Takes one of them into memory: a changed record, an appended one (its number answered),
  // and at the end the header and stamp.
  void takeRecord(uint32_t record, std::string_view bytes) override;
  uint32_t takeAppended(std::string_view bytes) override;
  void takeHeader(const OutsideChanges& changes) override;
  // While a batch of our own writes runs (a table's syncs held), the file's stamp is not taken
  // after each of them: outsideChanges() then compares the header alone, and the end of the
  // batch is to compare every record (`force`). release() ends a batch.
  void setBatch(bool on) override;
  // Whether the file holds the record as we hold it (one read of the record).
  bool recordOnDiskIsOurs(uint32_t record) const override;

  // While a post changes the records and the index file, byte 28 is off in the file, so that
  // another dBASE program never trusts a stale or torn index, nor finds it set after we were
  // killed in the middle: suspend clears it before the record is written, resume sets it
  // again as wanted once the index file is synced. The clear is flushed at once, before the
  // record it guards: a disk that loses power keeps its unflushed writes in any order, and a
  // new record kept with the set flag of before would be trusted beside the old index. The
  // set is not flushed by itself: a lost set only leaves the index untrusted. Throws
  // StoreError.
  void suspendIndexFlag();
  void resumeIndexFlag();

  // Removes deleted records for good: writes a new file beside the old one, flushes it and
  // renames it over the old one; needs exclusive use. Record numbers change: record r of
  // before is record newNumber[r] now, kGone for a record removed. Nothing at all is written
  // when no record is deleted. Other dBASE programs ignore our lock, so just before the
  // rename the table must still be the one read (else PackOvertaken, nothing replaced); what
  // such a program wrote to the old file in the moment of the rename is written into the new
  // one, and PackOvertaken tells the caller to read the table afresh (release() then keeps
  // no record).
  void pack(const Date& today, std::vector<uint32_t>* newNumber = nullptr) override;

 private:
  DbfFile() = default;
  // Takes the file at path_ and its lock, then reads the header and records: the one place
  // where a table's bytes come from the disk.
  void openFile(const std::filesystem::path& path, Mode mode);
  void openAndLock(const std::filesystem::path& path, Mode mode);
  void requireWritableFile() const;
  void load();
  void readHeader(const std::string& header, uint64_t fileSize);
  void writeHeaderFields(const Date& today);
  void applyIndexFlags(std::string& header) const;
  void pwriteAll(std::string_view bytes, uint64_t offset);
  // Whether the file's header counts the records it counted at our last read or write.
  bool endsWhereWeThink() const;
  // outsideChanges() of the file we hold, whatever file the name shows now.
  std::optional<OutsideChanges> changesInHeldFile();
  void carryOver(int into, const OutsideChanges& late, const std::vector<uint32_t>& newNumber, uint32_t count,
                 std::string& header);
  void noteOwnWrite();

  std::filesystem::path path_;
  Mode mode_ = Mode::Shared;
  int fd_ = -1;
  bool unsynced_ = false;
  std::string header_;        // the header bytes as on disk
  std::string wantedFlags_;   // byte 28, then each field's flag, as the header should have them
  bool flagSuspended_ = false;  // byte 28 held off while the index file is written
  bool batch_ = false;          // see setBatch()
  bool carried_ = false;        // the pack wrote to the new file records memory does not hold
  bool stampKnown_ = true;      // ownStamp_ is the file as our last write left it
  size_t headerLength_ = 0;
  // The file as our own last write (or the reading) left it, and as release() left it.
  std::optional<platform::FileStamp> ownStamp_;
  std::optional<platform::FileStamp> releasedStamp_;
};

}  // namespace store
