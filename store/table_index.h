// One index tag held in memory: the live records of a table in the order of one field's key,
// built from the data file when the table opens and kept current on every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/collation.h"
#include "store/dbf_file.h"
#include "store/value.h"

namespace store {

class TableIndex {
 public:
  TableIndex(const DbfFile& file, int field, const Collation& collation);

  int field() const { return field_; }
  bool isText() const { return text_; }
  // Live records in key order; equal keys in record order.
  const std::vector<uint32_t>& order() const { return order_; }

  void add(uint32_t record);     // a record that became live (appended)
  void remove(uint32_t record);  // a record about to be deleted (its stored key is used)
  void update(uint32_t record);  // the record's bytes changed in the file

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
  // Position in `records` (sorted in this index's order) of the first record whose key is not
  // less than (strict: greater than) the key.
  size_t lowerBound(const std::vector<uint32_t>& records, const Key& key, bool strict,
                    size_t prefixLength = SIZE_MAX) const;
  // Position in `records` (sorted in this index's order) where `record` stands or would stand.
  size_t lowerBoundRecord(const std::vector<uint32_t>& records, uint32_t record) const;

 private:
  void storeKey(uint32_t record);
  bool less(uint32_t a, uint32_t b) const;
  size_t positionOf(uint32_t record) const;

  const DbfFile& file_;
  int field_;
  const Collation& collation_;
  bool text_ = false;
  size_t width_ = 0;
  std::string textKeys_;        // width_ weights per record, indexed by record number
  std::vector<double> numbers_; // per record
  std::vector<uint32_t> order_;
};

}  // namespace store
