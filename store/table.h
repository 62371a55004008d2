// A table object: one table (a dBASE file unless another storage is handed to it) and the one
// view of it that every window shares — open or closed, order, filter, range, current record
// and edit state — with the reads, writes and moves the windows make. Every post is on disk
// when it returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/dbf/dbf_file.h"
#include "store/storage/record_storage.h"
#include "store/values/filter.h"
#include "store/view/filter_marks.h"
#include "store/view/record_sequence.h"
#include "store/values/value.h"

namespace store {

struct TagDef {
  std::string name;   // INDBARCODE
  std::string field;  // BARCODE
};

struct TableDef {
  std::string fileName;            // "cass.DBF", found in its folder whatever the case
  std::vector<FieldDef> fields;    // in file order
  std::vector<TagDef> tags;        // the orders the table offers
  std::string defaultOrder;        // field name, empty for physical order
  bool caseInsensitiveFilter = false;
  // Keeps the dBASE IV production index file (NAME.MDX, a tag for each of `tags`) beside the
  // table current, for other dBASE programs; without it the table claims no index file.
  bool productionIndex = false;
  // Only its owner may read the file (and its index file): it holds the password hashes.
  bool secret = false;
};

enum class EditState { Browse, Edit, Insert };

struct LocateOptions {
  bool caseInsensitive = true;
  bool partialKey = false;
};

// One end of a range on the order's field.
struct RangeBound {
  Value key;
  bool inclusive = true;
};

// A saved position: one record, valid across close, reopen and a change of order (not
// across pack). An empty bookmark returns nowhere.
struct Bookmark {
  std::optional<uint32_t> record;
  bool empty() const { return !record; }
};

struct TableParts;
class TableCursor;

// Writes a new empty table of the definition into `dir` (an existing table is never
// replaced), with its production index file when the definition keeps one and a .cpg file
// naming its code page for readers that ignore the header's byte; other users may
// read them unless the definition is secret, and never write them. Throws StoreError.
void createTable(const TableDef& def, const std::filesystem::path& dir, const Date& today);

class Table {
 public:
  // `dir` is the folder of the table file; `clock` dates the header and reads the century
  // of short date text.
  Table(TableDef def, std::filesystem::path dir, const platform::Clock& clock);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableDef& definition() const;
  std::filesystem::path filePath() const;
  // The file's fields (available while open).
  const std::vector<FieldInfo>& fields() const;

  // Where the records live: by default the dBASE file in the table's folder; another engine
  // is handed here before the table first opens.
  void setStorageOpener(StorageOpener opener);

  // --- kept across close and reopen
  void setExclusive(bool exclusive);
  bool exclusive() const;

  // After opening, the current record is the first of the view. Opening an open table (what
  // every window does before it shows one) takes in what other programs wrote to the file
  // meanwhile, and changes nothing else; so does every post, delete and pack before it
  // writes. Throws StoreError (missing file, damaged table, held by another program).
  void open();
  // A pending change is posted first (dropped when nothing was changed).
  void close();
  bool isOpen() const;

  // One field with an index, or empty for physical order. A pending edit is posted first;
  // the current record is kept; any range is removed. Throws StoreError for a field without
  // an index.
  void setOrder(std::string_view field);
  const std::string& order() const;

  // The condition is kept whether or not the filter is switched on. Changing the filter
  // while open makes the first record of the new view current.
  void setFilter(Filter filter);
  void setFilterText(std::string_view expression) { setFilter(Filter::parse(expression)); }
  const Filter& filter() const;
  std::string filterText() const { return filter().text(); }
  void setFiltered(bool on);
  bool filtered() const;
  void setCaseInsensitiveFilter(bool on);
  bool caseInsensitiveFilter() const;

  // --- lost on close
  // Limits the view to keys of the order's field between the bounds (no end: to the last).
  // The first record of the view becomes current. Needs an order.
  void setRange(RangeBound start, std::optional<RangeBound> end);
  void cancelRange();
  bool hasRange() const;

  void first();
  void next();
  void prior();
  void last();
  bool eof() const;
  bool bof() const;
  // Records of the current view: filter, range and deletions applied.
  int recordCount() const;
  bool isEmpty() const { return recordCount() == 0; }

  // The first record of the view, in its order, whose fields equal the values. Several fields
  // are written "A;B" (blanks and a trailing ";" allowed). False, and nothing moves, when
  // none matches.
  bool locate(std::string_view fields, const std::vector<Value>& values, LocateOptions options = {});
  bool locate(std::string_view field, const Value& value, LocateOptions options = {}) {
    return locate(field, std::vector<Value>{value}, options);
  }
  bool locate(std::string_view field, std::string_view text, LocateOptions options = {}) {
    return locate(field, Value::text(std::string(text)), options);
  }

  Bookmark bookmark() const;
  // False, and nothing moves, when the record is not in the view; an empty bookmark does
  // nothing and answers false.
  bool gotoBookmark(const Bookmark& b);

  // --- editing
  void edit();
  void append();
  // Writes the record (in place, or at the end for an append), then runs the after-post
  // handler. On disk when it returns. Throws StoreError and stays in the edit state; but
  // when another program changed the record since this program last read a field of it (or,
  // not read since, since the edit began), the edit is dropped, the record is current with
  // that program's data, and the StoreError says so.
  void post();
  void cancel();
  // Marks the current record deleted (on disk), then runs the after-post handler. Refused
  // like a post when another program has just changed the record.
  void deleteRecord();
  EditState state() const;
  bool modified() const;
  // Post when a field was changed, drop the edit otherwise (what every move does first).
  void checkBrowseMode();
  // Adds each amount to its number field of the current record as the storage holds it now
  // (a database adds it on the server, so two counters' payments both count), the record
  // then as stored, and runs the after-post handler: true. False, nothing done, where the
  // engine has no such write (the dBASE file): edit and post the sum instead. StoreError as
  // a post's.
  // `notBelowNothing`: a field the sum would take below zero keeps what it holds.
  bool addToFields(const std::vector<std::pair<std::string_view, Amount>>& amounts, bool notBelowNothing = false);

  // Fields of the current record (of the edit buffer while editing). Names in any case;
  // StoreError for a field the table lacks. With no current record: empty text, 0, no date.
  std::string text(std::string_view field) const;
  int64_t integer(std::string_view field) const;
  Amount amount(std::string_view field) const;
  std::optional<Date> date(std::string_view field) const;
  bool isBlank(std::string_view field) const;

  // Need the edit state; set the modified flag. Text converts to the field's type (numbers
  // with a decimal comma, dates as short date text, empty text blank). StoreError for text
  // that does not convert, text longer than a character field, numbers too wide for the
  // field or with more decimals than it has (nothing is ever cut to fit), text that
  // Windows-1251 cannot hold.
  void setText(std::string_view field, std::string_view text);
  void setInteger(std::string_view field, int64_t value);
  void setAmount(std::string_view field, Amount value);
  void setDate(std::string_view field, std::optional<Date> value);

  // Removes deleted records for good and renumbers the indexes; needs exclusive use. The
  // first record becomes current. With no record deleted nothing is written at all.
  void pack();

  // Runs after every post and delete (the write-back of all three tables).
  void setAfterPost(std::function<void()> handler);
  // Hears, once until the index file works again, that the production index file could not
  // be written: the table works on without it and the index is built anew when the table
  // next opens. Without a handler the message goes to the standard error.
  void setIndexNoticeHandler(std::function<void(const std::string&)> handler);
  // Makes sure every change of this table is on disk; a closed table is skipped.
  void flush();
  // While held, posts and deletes write their bytes at once but leave the fdatasync of the
  // table and its index file to the flush() that follows (the recount puts a batch of debits
  // on the disk together); they look only at the header and their own record for other
  // programs' writes. Releasing it compares every record once, then flushes.
  void holdSyncs(bool hold);
  bool syncsHeld() const;

  // A large table's tags and index file are made ready on other threads after open() has
  // returned; whatever needs them waits for them (a change of order the tag it orders by, a
  // post everything). This waits for all of it.
  void finishPreparation();

  // Hears how far a long opening or pack has come, as a fraction from 0 to 1, between its
  // steps (reading the records, checking the index file, each tag); on the calling thread.
  void setWorkProgress(std::function<void(double done)> progress);

  // --- passes over the whole view, for counts and sums
  // One record's fields for scan(), by field index: the values date() and amount() give, and
  // whether its text is exactly a text (as encodedText() made it), without making the text.
  class RecordReader {
   public:
    bool textIs(int field, const std::optional<std::string>& encoded) const;
    std::optional<Date> date(int field) const;
    Amount amount(int field) const;

   private:
    friend class Table;
    friend class TableCursor;
    RecordReader(const Table& table, std::string_view bytes) : table_(table), bytes_(bytes) {}
    const Table& table_;
    std::string_view bytes_;
  };
  // Text as the table's file holds it; nullopt when its code page cannot hold it (no field
  // is that text then).
  std::optional<std::string> encodedText(std::string_view utf8) const;
  // Calls `visit` for each record of the view (filter, range and deletions applied) in the
  // file's order whatever the view's, without moving the current record: the records are read
  // front to back, as a pass over a large table should. Not while a record is being edited.
  void scan(const std::function<void(const RecordReader&)>& visit) const;

  // --- rows of the view, for grids
  int rowOfCurrent() const;                 // -1 with no current record, and while inserting
  uint32_t recordAtRow(int row) const;      // physical record number
  bool gotoRow(int row);
  std::string textAt(int row, int fieldIndex) const;
  int fieldIndex(std::string_view field) const;  // -1 when the table lacks it
  // Counts changes of the view (order, filter, range, records), so a grid knows to refresh.
  uint64_t viewGeneration() const;

  // The physical number of the current record, nullopt with none (or while inserting).
  std::optional<uint32_t> currentRecord() const;
  // The open table's records as its engine keeps them (for an engine's own keys of them);
  // null while closed.
  const RecordStorage* storage() const;

 private:
  std::unique_ptr<TableParts> parts_;
};

}  // namespace store
