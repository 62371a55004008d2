// A row of the database in the image's dBASE record layout, written in place: numbers
// right-aligned, dates YYYYMMDD, text in the table's code page padded with blanks. Reading a
// table of a million rows is mostly this, so it makes no string per value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "store/pg/pg_connection.h"
#include "store/storage/record_storage.h"

namespace store::pg {

class RowImage {
 public:
  // `table` is the table's name in messages ("cass.DBF").
  RowImage(const std::vector<FieldInfo>& fields, size_t recordLength, const platform::CodePage& page,
           std::string table);

  size_t recordLength() const { return recordLength_; }
  // Writes the row's fields (its columns from `first` on, in field order) into `out`, one
  // record length. Throws StoreError for a value that does not fit its field.
  void write(const Result& r, int row, int first, bool deleted, char* out) const;

 private:
  void writeText(const FieldInfo& f, std::string_view utf8, char* out) const;

  std::vector<FieldInfo> fields_;
  size_t recordLength_;
  const platform::CodePage* page_;
  std::string table_;
  // The byte of each two-byte UTF-8 character the page has (0 for none), by its code point:
  // the Cyrillic letters, the quotes and the dashes without a search of the page.
  std::vector<unsigned char> twoByte_;
};

}  // namespace store::pg
