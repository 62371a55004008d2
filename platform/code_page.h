// The character sets of the shop's files and of tables from other machines, in one place: the
// one table of dBASE language driver bytes, the one reading of a .cpg file, the three pages the
// shop writes (Windows-1251 above all, DOS 866, Windows-1252) and the sets it only ever reads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The code page a dBASE language driver byte names, 0 for none (0x00, or a byte no table
// lists). Follows the drivers of dBASE, FoxPro and Visual FoxPro (0x01 437, 0x57 1252,
// 0x65 866, 0x7A 936, 0xC9 1251, ...).
int codePageOfLanguageDriver(uint8_t driver);

// What a .cpg file beside a table names: a code page number (65001 for UTF-8), or for a set
// without one the name the C library's iconv knows it by ("ISO-8859-5", "BIG5"). Case and
// blanks around do not matter: "CP1251", "1251", "WINDOWS-1251", "ANSI 1251", "OEM 866",
// "IBM866", "UTF-8", "8859-5", "ISO_8859-5". Both empty for an empty file.
struct CpgName {
  int codePage = 0;
  std::string other;
};
CpgName readCpgName(std::string_view text);

// A page the shop writes as well as reads: byte tables both ways.
class CodePage {
 public:
  static const CodePage& windows1251();
  static const CodePage& dos866();
  static const CodePage& windows1252();

  // The page of that number; nullptr when it is none of the three.
  static const CodePage* byNumber(int number);
  // The page a language driver byte names; nullptr for 0 (unknown) and for drivers of pages
  // the shop does not write (0x01 and 0x02 DOS 437 and 850, 0xC8 Windows-1250...).
  static const CodePage* forLanguageDriver(unsigned char driver);
  // The page a .cpg file names; nullptr when it names none of the three.
  static const CodePage* byName(std::string_view name);

  int number() const { return number_; }
  unsigned char languageDriver() const { return driver_; }

  char32_t toUnicode(unsigned char byte) const { return toUnicode_[byte]; }
  // The byte for a character, or -1 when this page cannot hold it.
  int fromUnicode(char32_t c) const;

  // Bytes to UTF-8; every byte decodes (a byte the page leaves undefined becomes U+FFFD).
  std::string toUtf8(std::string_view bytes) const;
  // UTF-8 to bytes; nullopt when some character has no byte in this page or the UTF-8 is
  // malformed. `bad` then receives the first offending character as UTF-8.
  std::optional<std::string> fromUtf8(std::string_view utf8, std::string* bad = nullptr) const;

  CodePage(int number, unsigned char driver, const char32_t (&upperHalf)[128]);
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

 private:
  int number_;
  unsigned char driver_;
  char32_t toUnicode_[256];
  // The upper half by character, then byte: a character's byte found by halving (every
  // row a database sends is turned into the page's bytes, character by character).
  std::pair<char32_t, unsigned char> byCharacter_[128];
};

// Any set a table from another machine may be in, for reading its text as UTF-8: the three
// pages above from their own tables, the others through the C library's iconv. Only read.
class Charset {
 public:
  // The code page of that number (437, 1251, 932, 65001 for UTF-8...); nullptr when it is
  // none this machine can convert.
  static std::shared_ptr<const Charset> byCodePage(int number);
  // The set a .cpg file names (see readCpgName; "BIG5" and other names iconv knows are taken
  // as they are); nullptr when unknown.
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
  static std::shared_ptr<const Charset> make(const std::string& iconvName, const CodePage* own);

  std::string name_;
  bool singleByte_ = false;
  bool utf8_ = false;
  char32_t table_[256] = {};
  void* converter_ = nullptr;  // iconv_t of a multi-byte set
  mutable std::mutex mutex_;   // iconv keeps state between calls
};

// Shorthands for the shop's own page.
std::string cp1251ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp1251(std::string_view utf8, std::string* bad = nullptr);

// UTF-8 helpers shared by the layers above.
void appendUtf8(std::string& out, char32_t c);
// Decodes one character at `pos` and advances it; nullopt (pos unchanged) when malformed.
std::optional<char32_t> nextUtf8(std::string_view text, size_t& pos);

}  // namespace platform
