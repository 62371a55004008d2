// One index tag held in memory: the live records of a table in the order of one field's key,
// built from the data file when the table opens and kept current on every change. A text tag
// holds only the order, each key read from the record's bytes when it is compared; a number
// or date tag also holds each record's number, eight bytes a record, so that its halvings do
// not wander over the records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/values/collation.h"
#include "store/storage/record_storage.h"
#include "store/view/record_sequence.h"
#include "store/values/value.h"

namespace store {

class TableIndex {
 public:
  // Sorts the live records of the file.
  TableIndex(const RecordStorage& file, int field, const Collation& collation);
  // Takes an order made elsewhere (the old order renumbered after a pack).
  TableIndex(const RecordStorage& file, int field, const Collation& collation, RecordSequence order);

  int field() const { return field_; }
  bool isText() const { return text_; }
  // Live records in key order; equal keys in record order.
  const RecordSequence& order() const { return order_; }

  void add(uint32_t record);     // a record that became live (appended)
  void remove(uint32_t record);  // a record about to be deleted (its bytes still as they were)
  // The record's bytes changed in the file; `oldBytes` are the whole record as it was.
  void update(uint32_t record, std::string_view oldBytes);

  // The order after a pack: `newNumber` gives each old record its number in the packed file,
  // kGone for the records the pack removed.
  static constexpr uint32_t kGone = UINT32_MAX;
  RecordSequence renumbered(const std::vector<uint32_t>& newNumber) const;

  // Comparing a record's key with a key built by makeKey.
  struct Key {
    std::string text;          // weights, padded to the field width
    double number = 0;         // numbers and dates; -infinity for blank
    size_t prefixLimit = 0;    // text: how many weights the value itself has
  };
  // nullopt when the value cannot be a key of this field (text that the page cannot hold).
  std::optional<Key> makeKey(const Value& value, int currentYear) const;
  // <0, 0, >0; for text, only the first `prefixLength` weights when given.
  int compare(uint32_t record, const Key& key, size_t prefixLength = SIZE_MAX) const;
  // Row in `records` (in this index's order) of the first record whose key is not less than
  // (strict: greater than) the key.
  size_t lowerBound(const RecordSequence& records, const Key& key, bool strict,
                    size_t prefixLength = SIZE_MAX) const;
  // Row in `records` (in this index's order) where `record` stands or would stand.
  size_t lowerBoundRecord(const RecordSequence& records, uint32_t record) const;
  // The same for the record as it was: its key read from `recordBytes` (the whole record),
  // while `records` may hold it under its key of now.
  size_t lowerBoundAsWas(const RecordSequence& records, uint32_t record, std::string_view recordBytes) const;
  // Whether record a comes before record b in this order.
  bool less(uint32_t a, uint32_t b) const;

 private:
  std::string_view keyBytes(uint32_t record) const { return file_.fieldBytes(record, field_); }
  double numberOf(std::string_view raw) const;
  double numberAt(uint32_t record) const { return numbers_[record]; }
  void storeNumber(uint32_t record);
  // <0, 0, >0 comparing two keys given as the field's bytes.
  int compareRaw(std::string_view a, std::string_view b) const;
  RecordSequence sortLive() const;

  const RecordStorage& file_;
  int field_;
  bool text_ = false;
  bool date_ = false;
  size_t width_ = 0;
  unsigned char weights_[256];  // sort weight of each byte; NUL weighs as a blank
  std::vector<double> numbers_;  // number and date tags: each record's key, by record number
  RecordSequence order_;
};

}  // namespace store
