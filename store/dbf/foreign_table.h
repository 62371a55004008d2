// A dBASE table of any origin, read as other dBASE readers read it, for the dump and for
// tables brought from elsewhere: the field types of dBASE III to 7, FoxPro and Visual FoxPro,
// their memo files, wide and long fields, field names in the table's own code page, and the
// code page from the language driver byte, then a .cpg file, then UTF-8 where all the text is
// well-formed UTF-8 and not plain ASCII, then Windows-1251. It only reads;
// the shop's own tables keep the strict reading of DbfFile, which may write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "store/dbf/memo_file.h"
#include "store/store_error.h"

namespace store {

// A table refused by ForeignTable: a sound table of a kind we do not read, or a damaged one.
// The message says which.
class TableRefused : public StoreError {
 public:
  enum class Why { NotOurKind, Damaged };
  TableRefused(Why why, const std::string& message) : StoreError(message), why_(why) {}
  Why why() const { return why_; }

 private:
  Why why_;
};

class ForeignTable {
 public:
  // How a field's bytes read.
  enum class Kind {
    Text,      // C: the code page's text, trailing blanks and NULs dropped
    VarText,   // V: the same, its length in the last byte when the varlength flag is set
    Number,    // N, F: decimal text, also with a comma or in exponent form
    Date,      // D: YYYYMMDD, or width 10 as YYYY-MM-DD or DD.MM.YYYY
    Logical,   // L
    Memo,      // M, G, P, and B outside Visual FoxPro: a block number of the memo file
    Integer,   // I, +: four bytes
    Currency,  // Y: eight bytes, ten-thousandths
    Double,    // B of Visual FoxPro, O: eight bytes
    DateTime,  // T, @: a day and a time of day
    Binary,    // Q, and anything raw: shown as hexadecimal
    Hidden,    // _NullFlags and other system columns of Visual FoxPro
  };

  struct Field {
    std::string name;  // UTF-8
    char type = 'C';
    Kind kind = Kind::Text;
    size_t offset = 0;  // within the record, after the deletion flag
    size_t width = 0;
    int decimals = 0;
    bool dbase7 = false;  // I, +, O and @ as dBASE 7 writes them (big-endian)
    int nullBit = -1;     // the field's bit in _NullFlags, -1 when it cannot be null
    int lengthBit = -1;   // the VarText bit that says the length is in the last byte
  };

  // Reads the header and opens the memo file when a field needs one. Throws TableRefused, and
  // StoreError when the file cannot be read.
  static std::unique_ptr<ForeignTable> open(const std::filesystem::path& path);
  ~ForeignTable();
  ForeignTable(const ForeignTable&) = delete;
  ForeignTable& operator=(const ForeignTable&) = delete;

  const std::filesystem::path& path() const { return path_; }
  uint8_t version() const { return version_; }
  const std::vector<Field>& fields() const { return fields_; }
  const platform::Charset& charset() const { return *charset_; }
  uint32_t recordCount() const { return recordCount_; }
  size_t recordLength() const { return recordLength_; }

  // Reads `count` records from record `first` (from 0) into `into`, recordLength() bytes
  // each, the deletion flag first. The records are those the header counts, as far as the
  // file holds them. Safe to call from several threads at once.
  void readRecords(uint32_t first, size_t count, char* into) const;

  // Whether the field of this record is null (Visual FoxPro's _NullFlags).
  bool isNull(const Field& field, const char* record) const;
  // The bytes of a VarText field that hold its text.
  std::string_view varText(const Field& field, const char* record) const;
  // The memo a Memo field points to; nullopt when it points to none.
  std::optional<MemoFile::Memo> memo(std::string_view fieldBytes) const;

 private:
  ForeignTable() = default;
  void readHeader(const std::string& header, uint64_t fileSize);
  bool readFields(const std::string& header, size_t start, size_t size, bool longCharacters, bool exactly);
  void classify();
  void chooseCharset(uint8_t driver);
  void settleCharset();
  void openMemo();

  std::filesystem::path path_;
  int fd_ = -1;
  uint8_t version_ = 0;
  size_t headerLength_ = 0;
  size_t recordLength_ = 0;
  uint32_t recordCount_ = 0;
  std::vector<Field> fields_;
  std::vector<std::string> rawNames_;  // in the table's bytes, until the code page is known
  std::shared_ptr<const platform::Charset> charset_;
  enum class CharsetChoice { Named, Guessed, Unknown } charsetChoice_ = CharsetChoice::Named;
  uint8_t driver_ = 0;
  int unknownPage_ = 0;  // the page the driver names when no converter knows it
  const Field* nullFlags_ = nullptr;
  std::unique_ptr<MemoFile> memo_;
};

}  // namespace store
