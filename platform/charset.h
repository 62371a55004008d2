// The character sets of tables from other machines, for reading their text as UTF-8: every
// code page a dBASE language driver byte names, and whatever a .cpg file beside a table names
// (a code page number, UTF-8, an ISO or another name). The shop's own files are Windows-1251
// and go through CodePage; this is only ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

class Charset {
 public:
  // The code page of that number (437, 1251, 932, 65001 for UTF-8...); nullptr when it is
  // none this machine can convert.
  static std::shared_ptr<const Charset> byCodePage(int number);
  // The set a .cpg file names ("UTF-8", "CP1251", "1252", "ANSI 1251", "OEM 866", "8859-5",
  // "ISO-8859-1", "BIG5", any case, blanks around); nullptr when unknown.
  static std::shared_ptr<const Charset> byName(std::string_view name);

  ~Charset();
  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

  // How it is called in messages ("CP1251", "UTF-8").
  const std::string& name() const { return name_; }
  // Every byte one character: then character() gives it.
  bool singleByte() const { return singleByte_; }
  // The character of a byte of a single-byte set (U+FFFD where the set defines none).
  char32_t character(unsigned char byte) const { return table_[byte]; }
  // Text to UTF-8; a byte or sequence the set does not define becomes U+FFFD.
  std::string toUtf8(std::string_view bytes) const;

 private:
  Charset() = default;
  static std::shared_ptr<const Charset> make(const std::string& iconvName, const std::string& shownName);

  std::string name_;
  bool singleByte_ = false;
  bool utf8_ = false;
  char32_t table_[256] = {};
  void* converter_ = nullptr;  // iconv_t of a multi-byte set
  mutable std::mutex mutex_;   // iconv keeps state between calls
};

// The code page a dBASE language driver byte names, 0 for none (0x00, or a byte no table
// lists). Follows the drivers of dBASE, FoxPro and Visual FoxPro (0x01 437, 0x57 1252,
// 0x65 866, 0x7A 936, 0xC9 1251, ...).
int codePageOfLanguageDriver(uint8_t driver);

}  // namespace platform
