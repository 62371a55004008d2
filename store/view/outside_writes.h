// Taking in what other programs wrote to an open table: other dBASE programs take no lock,
// so before a window shows a table and before each write of ours the storage is asked, and
// each record another program changed or appended is followed by the tags, the index file,
// the filter marks and the view as a post's record is.
#pragma once

#include <cstdint>
#include <string_view>

namespace store {

struct TableParts;

class OutsideWrites {
 public:
  explicit OutsideWrites(TableParts& parts) : p_(parts) {}

  // Show: a window shows the table; Write: one of our writes follows; Force: the records are
  // compared even when the storage's quick look says nothing changed.
  enum class Check { Show, Write, Force };
  // True when the table was read afresh.
  bool take(Check check);

 private:
  void takeRecord(uint32_t record, std::string_view bytes);
  void takeAppend(std::string_view bytes);
  void readAfresh();

  TableParts& p_;
};

}  // namespace store
