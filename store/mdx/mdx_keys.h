// The keys of a production index file: what a field's bytes become as a key of each type
// (blank-padded text, packed decimal, the Julian day as a double), how the keys of one tag
// are ordered, and how keys read back as values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "store/dbf/dbf_file.h"

namespace store::mdx {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D' };

// Longer text keys are beyond what dBASE and the other readers accept.
constexpr size_t kMaxKeyLength = 100;

// The key type of a field, nullopt for fields a production index cannot hold (logical and
// memo fields, text wider than kMaxKeyLength).
std::optional<KeyType> keyTypeOf(const FieldInfo& field);
size_t keyLengthOf(KeyType type, const FieldInfo& field);
// Entry size in a node: the record or page number, then the key, padded to four bytes.
size_t itemLengthOf(size_t keyLength);
size_t keysPerBlockOf(size_t itemLength, size_t blockSize);

// The key dBASE gives a blank date: a Julian day far beyond every date, so blank dates come
// last in a date tag.
constexpr double kBlankDateKey = 21474835648.0;

// The key of a field's bytes, keyLength bytes at `out`. Blank and unreadable numbers are
// zero (dBASE takes a blank number as 0); a blank or unreadable date is kBlankDateKey.
void makeKey(KeyType type, std::string_view fieldBytes, char* out);
void numberKey(std::string_view fieldBytes, char* out);
void dateKey(std::string_view fieldBytes, char* out);

// A number key as shortest decimal text with a point ("-1.75", "0", "1200").
std::string numberKeyText(const char* key);
// A date key's Julian day (kBlankDateKey for a blank date).
double dateKeyValue(const char* key);

// How the keys of one tag are ordered: text by its bytes, as the language drivers of the
// shop's tables order it (dBASE's Russian drivers sort by code, and so do the programs that
// read these files: an index in any other order sends their searches astray); numbers and
// dates by value. Entries with equal keys follow in record order.
class KeyOrder {
 public:
  KeyOrder(KeyType type, size_t keyLength) : type_(type), keyLength_(keyLength) {}

  KeyType type() const { return type_; }
  size_t keyLength() const { return keyLength_; }
  int compare(const char* a, const char* b) const;
  // Bytes that compare with memcmp as the keys do, orderKeyLength() of them.
  size_t orderKeyLength() const;
  void orderKey(const char* key, unsigned char* out) const;

 private:
  KeyType type_;
  size_t keyLength_;
};

}  // namespace store::mdx
