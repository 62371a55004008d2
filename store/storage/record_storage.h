// What a table object needs of the place its records live: an image of the records in memory,
// in one fixed layout, that the view, the tags and the editor read directly, and the writes,
// durability, locks and other programs' changes that each engine carries out its own way.
// The dBASE file (DbfFile) is one engine; a database server can be another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "store/values/amount.h"
#include "store/values/date.h"
#include "platform/file_stamp.h"
#include "store/storage/record_memory.h"

namespace store {

class DbfFile;

enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Float = 'F',
  Date = 'D',
  Logical = 'L',
  Memo = 'M',
};

struct FieldDef {
  std::string name;  // upper case in the tables we make; matched without regard to case
  FieldType type = FieldType::Character;
  int width = 0;
  int decimals = 0;
};

struct FieldInfo : FieldDef {
  size_t offset = 0;  // within the record, after the deletion flag
};

// The records of one table, numbered 0..recordCount()-1 in the order the storage keeps them.
//
// The read side is the same for every engine and costs no call through the interface: each
// record is one recordLength() bytes in memory, the deletion flag ('*' or ' ') followed by the
// fields at their offsets, each field as dBASE text (characters in the code page padded with
// blanks, numbers right-aligned, dates YYYYMMDD). The tags sort these bytes, the filter marks
// and the matchers compare them, the editor changes a copy and posts it whole.
//
// The rest is the engine's: how a record reaches lasting storage and when it is durable, the
// lock of shared or exclusive use, what others changed meanwhile, the removal of deleted
// records. Every engine answers with record numbers of the image and keeps the map from those
// to its own keys (a file offset, a row's key).
class RecordStorage {
 public:
  // Shared: others may read and write alongside; Exclusive: nobody else holds the table.
  enum class Mode { Shared, Exclusive };
  // A record number that a pack removed.
  static constexpr uint32_t kGone = UINT32_MAX;

  virtual ~RecordStorage() = default;
  RecordStorage(const RecordStorage&) = delete;
  RecordStorage& operator=(const RecordStorage&) = delete;

  // --- the image: layout and records, read without a call through the interface
  const std::vector<FieldInfo>& fields() const { return fields_; }
  // The field's position, or -1; names compared without regard to case.
  int fieldIndex(std::string_view name) const;
  size_t recordLength() const { return recordLength_; }
  // The single-byte code page of the character fields' bytes.
  const platform::CodePage& codePage() const { return *codePage_; }
  // The table's name in messages to the staff ("cass.DBF").
  virtual std::string tableName() const = 0;
  // False when this program may only read the table (its rights, a read-only medium).
  bool writable() const { return writable_; }

  uint32_t recordCount() const { return recordCount_; }
  // Records marked deleted, which the next pack removes.
  uint32_t deletedCount() const { return deletedCount_; }
  bool isDeleted(uint32_t record) const { return recordBytes(record)[0] == '*'; }
  // The record's bytes: the deletion flag, then the fields.
  std::string_view recordBytes(uint32_t record) const {
    return std::string_view(data_.data() + size_t(record) * recordLength_, recordLength_);
  }
  std::string_view fieldBytes(uint32_t record, int field) const {
    const FieldInfo& f = fields_[size_t(field)];
    return recordBytes(record).substr(1 + f.offset, size_t(f.width));
  }
  // A record of blanks, not deleted: the start of an append.
  std::string blankRecord() const { return std::string(recordLength_, ' '); }

  // --- writes: each changes the image and the storage together; `today` dates the change
  // where the engine keeps a date of the last change. Durable after sync(). Throw StoreError.
  virtual void writeRecord(uint32_t record, std::string_view bytes, const Date& today) = 0;
  // Adds the record after the last; answers its number.
  virtual uint32_t appendRecord(std::string_view bytes, const Date& today) = 0;
  virtual void setDeleted(uint32_t record, bool deleted, const Date& today) = 0;
  // Adds each amount to its numeric field (by index) of the record as the storage holds it
  // now, whatever another user wrote since our reading, and takes the record as it then is
  // into the image: true. False, with nothing done, when the engine has no such write (the
  // dBASE file: its caller reads, adds and posts). Throws StoreError (the record is gone, the
  // sum does not fit the field: nothing written then). `notBelowNothing`: a field the sum
  // would take below zero keeps what it holds (a count of cassettes in hand).
  virtual bool addToFields(uint32_t record, const std::vector<std::pair<int, Amount>>& amounts, const Date& today,
                           bool notBelowNothing = false) {
    (void)record, (void)amounts, (void)today, (void)notBelowNothing;
    return false;
  }
  // Makes every write so far durable (fdatasync, a commit); nothing when none is pending.
  virtual void sync() = 0;
  virtual bool hasUnsyncedWrites() const = 0;
  // A batch of writes made durable together by the sync() that ends it (the recount's posts):
  // a file engine skips its per-write look at the file's stamp, a server engine may carry the
  // batch in one transaction. release() ends a batch.
  virtual void setBatch(bool on) = 0;

  // Removes deleted records for good; needs exclusive use. Record r of before is
  // newNumber[r] now, kGone for one removed. Nothing at all is written when none is deleted.
  virtual void pack(const Date& today, std::vector<uint32_t>* newNumber = nullptr) = 0;

  // --- the lock of use, across a table's close and reopen
  virtual Mode mode() const = 0;
  // Gives the storage and its lock back but keeps the image, once every change is durable.
  // Answers whether reacquire() may take the image again: false when the engine cannot prove
  // that nobody changed the table while we held it.
  virtual bool release() = 0;
  // Takes the lock of `mode` again. True when the records are still the ones released; false
  // when reload() must read them afresh before anything else.
  virtual bool reacquire(const std::filesystem::path& path, Mode mode) = 0;
  virtual bool released() const = 0;
  // Reads the image afresh from the storage (after reacquire() said no, or a wholesale
  // outside change).
  virtual void reload() = 0;

  // --- other programs' writes
  // What others wrote since our own last read or write. The engine finds them its own way
  // (the dBASE file: its stamp and header, then the records compared; a server: a change
  // counter or notifications) and answers them in record numbers of our image.
  struct OutsideChanges {
    // The image must be read afresh (reload()): the records no longer line up with ours
    // (fewer of them, other fields, another table under the name), or more changed than `most`.
    bool wholesale = false;
    std::vector<uint32_t> changed;  // records whose bytes differ, in record order
    std::string changedBytes;       // their bytes now, one record length each
    std::string appendedBytes;      // whole records after ours
    // The engine's own note of what it saw, for takeHeader(): the dBASE file's header bytes
    // and stamp; unread by the table.
    std::string header;
    std::optional<platform::FileStamp> stamp;
  };
  // nullopt when nothing changed (for the dBASE file one stat and a read of the header).
  // `force` compares the records even when the engine's quick look says nothing changed (a
  // write within the clock tick of our own).
  virtual std::optional<OutsideChanges> outsideChanges(size_t most, bool force = false) = 0;
  // Take one of them into the image: a changed record, an appended one (its number answered),
  // and at the end what the engine saw, so that the next look starts from there.
  virtual void takeRecord(uint32_t record, std::string_view bytes) = 0;
  virtual uint32_t takeAppended(std::string_view bytes) = 0;
  virtual void takeHeader(const OutsideChanges& changes) = 0;
  // Whether the storage holds the record as our image does (one read of the record): the
  // last look before a post overwrites it.
  virtual bool recordOnDiskIsOurs(uint32_t record) const = 0;

  // --- engine-specific companions
  // The dBASE file behind this storage, whose production index file (NAME.MDX) the table
  // keeps current key by key; nullptr for an engine that keeps its own indexes.
  virtual DbfFile* dbaseFile() { return nullptr; }
  virtual const DbfFile* dbaseFile() const { return nullptr; }

 protected:
  RecordStorage() = default;

  // The image, kept by the engine: its layout, its records and their counts.
  std::vector<FieldInfo> fields_;
  size_t recordLength_ = 0;
  const platform::CodePage* codePage_ = nullptr;
  bool writable_ = true;
  uint32_t recordCount_ = 0;
  uint32_t deletedCount_ = 0;
  RecordMemory data_;  // recordCount_ * recordLength_ bytes
};

// How a table finds its storage: the file in the table's folder and the mode of use. The
// dBASE engine is the default; another engine is handed to the table instead.
using StorageOpener =
    std::function<std::unique_ptr<RecordStorage>(const std::filesystem::path& file, RecordStorage::Mode mode)>;

}  // namespace store
