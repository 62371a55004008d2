// The cursor over a table's one shared view: its order, filter and range, the visible records
// made on demand and following each changed record by that record alone, the current record
// and the moves, the rows the grids show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/view/field_matcher.h"
#include "store/values/filter.h"
#include "store/view/filter_marks.h"
#include "store/view/record_sequence.h"
#include "store/table.h"
#include "store/view/table_index.h"
#include "store/values/value.h"

namespace store {

struct TableParts;

class TableCursor {
 public:
  TableCursor(TableParts& parts, std::string order, bool caseInsensitive);
  ~TableCursor();
  TableCursor(const TableCursor&) = delete;
  TableCursor& operator=(const TableCursor&) = delete;

  // --- kept across close and reopen
  const std::string& order() const { return order_; }
  const Filter& filter() const { return filter_; }
  bool filtered() const { return filtered_; }
  bool caseInsensitive() const { return caseInsensitive_; }
  void setOrder(std::string_view field);
  void setFilter(Filter filter);
  void setFiltered(bool on);
  void setCaseInsensitive(bool on);
  // Makes the filter's marks for the records as they are (an opening, records read afresh).
  void compileFilter();
  FilterMarks& marks() { return marks_; }
  // The order's field is looked up again in the file opened.
  void forgetOrderField() { orderField_ = -1; }

  // --- lost on close
  void setRange(const RangeBound& start, const std::optional<RangeBound>& end);
  void cancelRange();
  bool hasRange() const { return range_.has_value(); }
  void dropRange();
  // The closed table: no range, no view, no current record.
  void close();
  // Records no longer to be trusted: no view, no current record.
  void clearView();

  std::optional<uint32_t> current() const { return current_; }
  void setCurrent(std::optional<uint32_t> record) {
    current_ = record;
    currentRowCache_ = -1;
  }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void setEnds(bool eof, bool bof) {
    eof_ = eof;
    bof_ = bof;
  }

  void first();
  void last();
  void step(int delta);
  bool locate(std::string_view fields, const std::vector<Value>& values, const LocateOptions& options);
  bool gotoRecord(uint32_t record);
  bool gotoRow(int row);

  // Each record of the view in the storage's order, read front to back (Table::scan); here,
  // beside inView(), which it asks of every record.
  void scan(const Table& table, const std::function<void(const Table::RecordReader&)>& visit) const;

  // --- the view
  const RecordSequence& view() const;
  bool viewMade() const { return viewValid_; }
  void invalidateView();
  int size() const { return int(view().size()); }
  uint32_t recordAt(int row) const { return view().at(size_t(row)); }
  // Whether the record as the storage holds it now belongs to the view.
  bool inView(uint32_t record) const;
  int rowOf(uint32_t record) const;
  int rowOfCurrent() const;
  // A record is about to change or has changed: it leaves the view from the row its bytes of
  // before gave it (answered, -1 when it was not in the view), then takes its row as it is now.
  int leaveView(uint32_t record, std::string_view oldBytes);
  void enterView(uint32_t record);
  // After a record changed or left the view: the changed record stays current when the view
  // still shows it, otherwise the one now at its old row.
  void settleAfterChange(int oldRow);
  // The current record's row is looked up again.
  void forgetRow() { currentRowCache_ = -1; }

  // Counts changes of the view (order, filter, range, records), so a grid knows to refresh.
  uint64_t generation() const { return generation_; }
  void changed() { ++generation_; }

 private:
  struct Range {
    RangeBound start;
    std::optional<RangeBound> end;
  };
  struct RangeKeys {
    TableIndex::Key start;
    std::optional<TableIndex::Key> end;
  };

  const TableIndex* orderIndex() const;
  FilterMarks::Candidates equalityCandidates(size_t most) const;
  const std::vector<uint8_t>& passMarks() const;
  void moveToRow(int row);
  bool locateThroughTag(const std::vector<FieldMatcher>& matchers, const std::vector<Value>& values,
                        const LocateOptions& options, bool& found);

  TableParts& p_;
  // kept across close and reopen
  std::string order_;
  mutable int orderField_ = -1;  // the order's field in the open file, once looked up
  Filter filter_;
  bool filtered_ = false;
  bool caseInsensitive_ = false;
  mutable FilterMarks marks_;  // which records pass the filter; kept likewise

  std::optional<Range> range_;
  std::unique_ptr<RangeKeys> rangeKeys_;
  mutable RecordSequence view_;
  mutable bool viewValid_ = false;
  mutable int currentRowCache_ = -1;
  std::optional<uint32_t> current_;
  bool eof_ = true;
  bool bof_ = true;
  uint64_t generation_ = 0;
};

}  // namespace store
