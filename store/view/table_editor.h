// The edit buffer of a table: the record being edited or inserted, the reads and writes of
// its fields, and the post and delete that put it in the storage; with what the program last
// read of a record, so that a post over another program's change is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/table.h"

namespace store {

struct TableParts;

class TableEditor {
 public:
  explicit TableEditor(TableParts& parts) : p_(parts) {}

  EditState state() const { return state_; }
  bool modified() const { return modified_; }
  // The record being edited or inserted (empty while browsing).
  std::string_view buffer() const { return buffer_; }
  void requireEditing() const;

  void edit();
  void append();
  void post();
  void cancel();
  void deleteRecord();
  void checkBrowseMode();
  // Leaves every edit as a table closes or its records are read afresh and fail.
  void drop();

  // The bytes of the current record (of the edit buffer while editing); reading them while
  // browsing notes the record as read.
  std::string_view currentBytes() const;
  void setText(int field, std::string_view text);
  void setInteger(int field, int64_t value);
  void setAmount(int field, Amount value);
  void setDate(int field, std::optional<Date> value);

  // --- what the program last read, across the storage's changes
  // Another program changed the record from `oldBytes`: an edit of it starts from those
  // when the program read it last.
  void noteChangedOutside(uint32_t record, std::string_view oldBytes);
  // The records were read afresh: nothing is known of what was read.
  void noteReadAfresh();
  // Across a reopen that read the records anew: `before` is the last read record's bytes
  // before, nullopt when it was not there.
  std::optional<uint32_t> lastRead() const { return lastRead_; }
  void noteReopened(const std::optional<std::string>& before);
  // A fresh file, or a pack: record numbers of before mean nothing.
  void forgetReads() {
    lastRead_.reset();
    readBefore_.reset();
  }
  // The records after a read afresh: what no longer exists is not returned to.
  void fitRecords(uint32_t count) {
    if (beforeInsert_ && *beforeInsert_ >= count) beforeInsert_.reset();
  }
  // The record was changed by another program since it was read here: nothing is written,
  // and the record shows that program's data.
  [[noreturn]] void refuseChanged();

 private:
  void setFieldBytes(int field, std::string_view bytes);

  TableParts& p_;
  EditState state_ = EditState::Browse;
  bool modified_ = false;
  std::string buffer_;    // the record being edited or inserted
  std::string editBase_;  // the edited record as the program last read it
  // The record whose fields the program read last, and, when another program changed it
  // since, its bytes as they were read: an edit of it starts from those, so that its post
  // is refused rather than write values taken from the old ones.
  mutable std::optional<uint32_t> lastRead_;
  struct ReadBefore {
    uint32_t record;
    std::string bytes;  // empty when the records were read afresh: nothing is known of them
  };
  mutable std::optional<ReadBefore> readBefore_;
  std::optional<uint32_t> beforeInsert_;
};

}  // namespace store
